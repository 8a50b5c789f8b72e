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

// UTF-8 bytes of one UTF-16 unit; each half of a surrogate pair counts 2.
qsizetype utf8BytesOfUnit(char16_t unit)
{
    if (unit < 0x80)
        return 1;
    if (unit < 0x800 || QChar::isSurrogate(unit))
        return 2;
    return 3;
}

const QChar kLogCutMark(0x2026); // "…"
constexpr qsizetype kLogCutMarkBytes = 3;

// One piece of a quoted value as the debug stream wrote it: a character (a
// surrogate pair whole) or an escape ("\"", "\n", "\u00e9", "\xff"). A
// cut never splits one.
struct EscapedPiece {
    qsizetype units; // its length in the line
    qsizetype bytes; // the bytes of text it stands for, at most
};

EscapedPiece escapedPieceAt(QStringView line, qsizetype i)
{
    const char16_t unit = line[i].unicode();
    const qsizetype left = line.size() - i;
    if (unit == u'\\' && left > 1) {
        const char16_t kind = line[i + 1].unicode();
        const qsizetype digits = kind == u'u' ? 4 : kind == u'U' ? 8 : kind == u'x' ? 2 : 0;
        const qsizetype bytes = kind == u'u' ? 3 : kind == u'U' ? 4 : 1;
        return {qMin(left, 2 + digits), bytes};
    }
    if (QChar::isHighSurrogate(unit) && left > 1 && QChar::isLowSurrogate(line[i + 1].unicode()))
        return {2, 4};
    return {1, utf8BytesOfUnit(unit)};
}

// The closing quote of a value whose text starts at `from`, or the line's end.
qsizetype closingQuoteOfValue(QStringView line, qsizetype from)
{
    for (qsizetype quote = line.indexOf(u'"', from); quote >= 0;
         quote = line.indexOf(u'"', quote + 1)) {
        qsizetype backslashes = 0;
        while (quote - backslashes > from && line[quote - backslashes - 1] == u'\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
    }
    return line.size();
}

// Where the text of a value that starts at `from` must be cut to keep its
// mark within MaxValueBytes, or -1 when the whole value fits.
qsizetype valueCutPosition(QStringView line, qsizetype from, qsizetype end)
{
    qsizetype bytes = 0;
    qsizetype cut = -1;
    for (qsizetype i = from; i < end;) {
        const EscapedPiece piece = escapedPieceAt(line, i);
        if (cut < 0 && bytes + piece.bytes > logging::MaxValueBytes - kLogCutMarkBytes)
            cut = i;
        bytes += piece.bytes;
        if (bytes > logging::MaxValueBytes)
            return cut;
        i += piece.units;
    }
    return -1;
}

// The longest start of `line` within `maxBytes`, surrogate pairs kept whole.
qsizetype utf8PrefixWithin(QStringView line, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        const bool pair = QChar::isHighSurrogate(line[i].unicode()) && i + 1 < line.size()
            && QChar::isLowSurrogate(line[i + 1].unicode());
        const qsizetype next = pair ? 4 : utf8BytesOfUnit(line[i].unicode());
        if (bytes + next > maxBytes)
            break;
        bytes += next;
        i += pair ? 2 : 1;
    }
    return i;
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
    const QString bounded = logging::boundedLine(message);
    if (LogHandler handler = g_handler.load()) {
        handler(bounded, file, function, line, level);
        return;
    }
    writeToQt(bounded, file, function, line, level, true);
}

qsizetype logging::utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text)
        bytes += utf8BytesOfUnit(c.unicode());
    return bytes;
}

QString logging::boundedLine(const QString &message)
{
    // No value of a short line can be too long: a unit is 3 bytes at most.
    if (message.size() * 3 <= MaxValueBytes)
        return message;
    const QStringView line(message);
    QString result;
    qsizetype copied = 0; // line[0, copied) is in result
    for (qsizetype open = line.indexOf(u'"'); open >= 0;) {
        const qsizetype from = open + 1;
        const qsizetype end = closingQuoteOfValue(line, from);
        const qsizetype cut = valueCutPosition(line, from, end);
        if (cut >= 0) {
            result += line.sliced(copied, cut - copied);
            result += kLogCutMark;
            copied = end;
        }
        if (end >= line.size())
            break;
        open = line.indexOf(u'"', end + 1);
    }
    if (copied == 0)
        result = message;
    else
        result += line.sliced(copied);
    if (result.size() * 3 > MaxLineBytes && utf8Size(result) > MaxLineBytes) {
        result.truncate(utf8PrefixWithin(result, MaxLineBytes - kLogCutMarkBytes));
        result += kLogCutMark;
    }
    return result;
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
