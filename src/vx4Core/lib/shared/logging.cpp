#include "logging.h"

#include <QMessageLogger>
#include <atomic>

namespace {
std::atomic<LogHandler> g_handler{nullptr};

const char *levelTag(int level)
{
    switch (level) {
    case 0: return "[DEBUG]";
    case 1: return "[INFO]";
    case 2: return "[WARNING]";
    case 3: return "[CRITICAL]";
    default: return nullptr;
    }
}

// Without a handler lines go to Qt's message output, the message quoted.
void writeToQt(const QString &message, const char *file, const char *function, int line,
               int level, bool quoteMessage)
{
    const char *tag = levelTag(level);
    if (!tag)
        return;
    const QMessageLogger logger;
    QDebug stream = level == 0   ? logger.debug()
                    : level == 1 ? logger.info()
                    : level == 2 ? logger.warning()
                                 : logger.critical();
    stream << tag << file << line << function;
    if (quoteMessage)
        stream << message;
    else
        stream.noquote() << message;
}

// Drops a balanced group that starts at `text[i]` (one of "(<[{"), returning
// the index after it.
qsizetype skipGroup(const QByteArray &text, qsizetype i)
{
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '(' || c == '<' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == '>' || c == ']' || c == '}') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return i;
}
}

void setLogHandler(LogHandler handler)
{
    g_handler.store(handler);
}

LogHandler logHandler()
{
    return g_handler.load();
}

void logMessage(const QString &message, const char *file, const char *function, int line, int level)
{
    if (LogHandler handler = g_handler.load()) {
        handler(message, file, function, line, level);
        return;
    }
    writeToQt(message, file, function, line, level, true);
}

QByteArray logging::normaliseFunction(const char *prettyFunction)
{
    QByteArray text(prettyFunction);
    text.replace("(anonymous namespace)::", "").replace("{anonymous}::", "");
    const qsizetype withClause = text.indexOf(" [with ");
    if (withClause >= 0)
        text.truncate(withClause);

    // The return type ends at the last blank before the first parameter list.
    qsizetype nameStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '(')
            break;
        if (c == '<') {
            i = skipGroup(text, i) - 1;
            continue;
        }
        if (c == ' ')
            nameStart = i + 1;
    }

    // GCC does not number lambdas; every lambda gets the first number.
    QByteArray result;
    for (qsizetype i = nameStart; i < text.size();) {
        const char c = text.at(i);
        if (text.mid(i, 8) == "<lambda(") {
            result += "<lambda_1>::operator ()";
            i = skipGroup(text, i);
            continue;
        }
        if (c == '(') { // a parameter list
            i = skipGroup(text, i);
            continue;
        }
        if (c == '<' && !result.isEmpty() && result.back() != ':') { // template arguments
            i = skipGroup(text, i);
            continue;
        }
        if (c == ' ') { // qualifiers such as " const" after a parameter list
            while (i < text.size() && text.at(i) != ':')
                ++i;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

CallTracer::CallTracer(const char *file, const char *function, int line)
    : m_file(file), m_function(function), m_line(line)
{
    const QString text = QStringLiteral("call");
    if (LogHandler handler = g_handler.load())
        handler(text, m_file.constData(), m_function.constData(), m_line, 0);
    else
        writeToQt(text, m_file.constData(), m_function.constData(), m_line, 0, false);
}
