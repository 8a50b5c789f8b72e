#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>

// The one process-wide sink of diagnostic lines. Levels are plain ints:
// 0 debug, 1 info, 2 warning, 3 critical (4 fatal only for Qt's own messages).
using LogHandler = void (*)(const QString &message, const char *file, const char *function,
                            int line, int level);

void logMessage(const QString &message, const char *file, const char *function, int line,
                int level);

// The handler slot. Only the log service (and test fixtures) write it.
void setLogHandler(LogHandler handler);
LogHandler logHandler();

namespace logging {
// Outside text (names, ids, commands, peers' and servers' messages) reaches a
// line as a quoted value. Each value keeps at most this many bytes of its
// text and a whole line at most MaxLineBytes, cut where every line passes
// (the sink and Qt's message handler), whoever composed the line.
constexpr qsizetype MaxValueBytes = 1024;
constexpr qsizetype MaxLineBytes = 8192;

// The message as it is printed and stored: every double-quoted value whose
// text is longer than MaxValueBytes cut to fit, ending in "…" inside its
// quotes, then the whole line cut to MaxLineBytes (ending in "…"). A line
// within both comes back unchanged.
QString boundedLine(const QString &message);

// The size of `text` in UTF-8, without converting it.
qsizetype utf8Size(QStringView text);

// The base name of a compile-time source path: "a/b/c.cpp" -> "c.cpp".
constexpr const char *baseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

// Turns the compiler's pretty function name into the stored form:
// "Class::method", and inside a lambda "Class::method::<lambda_1>::operator ()".
QByteArray normaliseFunction(const char *prettyFunction);

// A QDebug stream writing into a string: no automatic spaces, quoting on, so
// text values come out in double quotes with escapes.
class LineBuilder
{
public:
    LineBuilder() : m_stream(&m_text) { m_stream.nospace(); }
    template<typename T>
    LineBuilder &operator<<(const T &value)
    {
        m_stream << value;
        return *this;
    }
    // A text value longer than any line may hold is cut before it is
    // escaped: the sink would drop the rest anyway (see boundedLine).
    LineBuilder &operator<<(const QString &value)
    {
        m_stream << (value.size() > MaxValueBytes ? value.left(MaxValueBytes + 1) : value);
        return *this;
    }
    LineBuilder &operator<<(const QByteArray &value)
    {
        m_stream << (value.size() > MaxValueBytes ? value.left(MaxValueBytes + 1) : value);
        return *this;
    }
    // Literal pieces of the grammar are written bare.
    LineBuilder &operator<<(const char *literal)
    {
        m_stream.noquote() << literal;
        m_stream.quote();
        return *this;
    }
    QString text() const { return m_text; }

private:
    QString m_text;
    QDebug m_stream;
};
}

// Logs `expr` (anything a QDebug stream takes, chained with <<) at `level`
// with this call site's file, function and line.
#define VX_LOG(level, expr)                                                                        \
    do {                                                                                           \
        static const QByteArray vx_log_function = logging::normaliseFunction(Q_FUNC_INFO);         \
        logging::LineBuilder vx_log_line;                                                          \
        vx_log_line << expr;                                                                       \
        logMessage(vx_log_line.text(), logging::baseName(__FILE__), vx_log_function.constData(),   \
                   __LINE__, (level));                                                             \
    } while (false)

#define VX_DEBUG(expr) VX_LOG(0, expr)
#define VX_INFO(expr) VX_LOG(1, expr)
#define VX_WARNING(expr) VX_LOG(2, expr)
#define VX_CRITICAL(expr) VX_LOG(3, expr)

// Logs "call" at debug level once, when built; users keep one for a scope.
class CallTracer
{
public:
    CallTracer(const char *file, const char *function, int line);

private:
    QByteArray m_file;
    QByteArray m_function;
    int m_line;
};
