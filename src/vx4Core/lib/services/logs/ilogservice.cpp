#include "ilogservice.h"

#include "shared/logging.h"

#include <QThread>
#include <atomic>
#include <cstdio>

namespace {
// Read by the handlers on every thread without a lock.
std::atomic<ILogService *> g_current{nullptr};
std::atomic<int> g_threshold{0};
// Handlers that may be using the current service's writer right now.
std::atomic<int> g_handlersInside{0};

// Keeps the destructor from freeing the writer under a handler.
class HandlerScope
{
public:
    HandlerScope() { g_handlersInside.fetch_add(1); }
    ~HandlerScope() { g_handlersInside.fetch_sub(1); }
};

const char *levelPrefix(int level)
{
    switch (level) {
    case 0: return "[DEBUG] ";
    case 1: return "[INFO] ";
    case 2: return "[WARNING] ";
    case 3: return "[CRITICAL] ";
    case 4: return "[FATAL] ";
    default: return nullptr;
    }
}

int levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 0;
}
}

void printLogLine(int level, const QString &text)
{
    const char *prefix = levelPrefix(level);
    if (!prefix)
        return;
    // One write per line, so lines of different threads do not mix inside.
    const QByteArray line = QByteArray(prefix) + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

ILogService::ILogService(QObject *parent) : IService(parent)
{
    setCurrent(this);
    m_previousQtHandler = qInstallMessageHandler(qtMessageHandler);
    setLogHandler(handleLog);
}

ILogService::~ILogService()
{
    ILogService *self = this;
    if (g_current.compare_exchange_strong(self, nullptr)) {
        if (logHandler() == handleLog)
            setLogHandler(nullptr);
        qInstallMessageHandler(m_previousQtHandler);
    }
    // The writer goes with this object; let handlers that picked it up finish.
    while (g_handlersInside.load() != 0)
        QThread::yieldCurrentThread();
}

void ILogService::startWriter()
{
    writer.start();
}

bool ILogService::clearLogs(const std::function<bool()> &alongside)
{
    return writer.clear(alongside);
}

void ILogService::setCurrent(ILogService *service)
{
    g_current.store(service);
}

ILogService *ILogService::current()
{
    return g_current.load();
}

void ILogService::setPersistThreshold(int level)
{
    g_threshold.store(level);
}

int ILogService::persistThreshold()
{
    return g_threshold.load();
}

void ILogService::handleLog(const QString &message, const char *file, const char *function,
                            int line, int level)
{
    printLogLine(level, QStringLiteral("%1 %2 %3 %4")
                            .arg(QString::fromUtf8(file), QString::number(line),
                                 QString::fromUtf8(function), message));
    if (level < g_threshold.load())
        return;
    HandlerScope scope;
    if (ILogService *service = g_current.load())
        service->writer.write(message, QString::fromUtf8(file), QString::fromUtf8(function), line,
                              level);
}

void ILogService::qtMessageHandler(QtMsgType type, const QMessageLogContext &context,
                                   const QString &text)
{
    const int level = levelOf(type);
    // Qt's messages may quote outside text too; sink lines are bounded in the sink.
    const QString message = logging::boundedLine(text);
    printLogLine(level, message);
    // Every Qt message is stored, whatever the threshold.
    HandlerScope scope;
    if (ILogService *service = g_current.load())
        service->writer.write(message, QString::fromUtf8(context.file),
                              QString::fromUtf8(context.function), context.line, level);
}
