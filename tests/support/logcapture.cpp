#include "logcapture.h"

#include "shared/logging.h"

namespace {
LogCapture *g_capture = nullptr;
}

LogCapture::LogCapture() : m_previous(logHandler())
{
    g_capture = this;
    setLogHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    setLogHandler(m_previous);
    g_capture = nullptr;
}

void LogCapture::handle(const QString &message, const char *file, const char *function, int line,
                        int level)
{
    if (!g_capture)
        return;
    QMutexLocker lock(&g_capture->m_mutex);
    g_capture->m_lines.append({message, file, function, line, level});
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::messages(const QString &prefix) const
{
    QStringList result;
    for (const Line &line : lines()) {
        if (line.message.startsWith(prefix))
            result << line.message;
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}
