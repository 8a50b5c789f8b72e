#include "websocketenvelope.h"

#include "services/syncdb/websocket/websocketmessages.h"
#include "services/syncdb/websocket/websockettextparts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>
#include <cstring>

namespace {
using M = WebSocketMessages;

// What one row costs once parsed and grouped for storing, measured with rows
// of a uuid and a time: a parsed object with its own container, each value
// an element and its bytes, and the row's uuid kept in the updater's index.
constexpr quint64 EnvelopeObjectCost = 400;
constexpr quint64 EnvelopeValueCost = 60;
// The text is held as it arrived and once more while it is parsed.
constexpr quint64 EnvelopeTextCopies = 2;
// A row of a uuid and a time in an array: an object, its two members and
// its place in the array, in about this much text.
constexpr quint64 EnvelopeDenseRowBytes = 63;
constexpr quint64 EnvelopeDenseRowValues = 3;

bool envelopeBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Walks a JSON text without building it.
class EnvelopeScanner
{
public:
    EnvelopeScanner(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    void skipBlanks()
    {
        while (m_p < m_end && envelopeBlank(*m_p))
            ++m_p;
    }
    bool at(char c)
    {
        skipBlanks();
        return m_p < m_end && *m_p == c;
    }
    const char *position() const { return m_p; }
    bool atEnd()
    {
        skipBlanks();
        return m_p == m_end;
    }
    void step() { ++m_p; }

    // At a '"': moves past the closing quote.
    bool skipString(bool *escaped)
    {
        ++m_p;
        while (m_p < m_end) {
            const void *stop = std::memchr(m_p, '"', size_t(m_end - m_p));
            const char *quote = stop ? static_cast<const char *>(stop) : m_end;
            const void *slash = std::memchr(m_p, '\\', size_t(quote - m_p));
            if (!slash) {
                if (quote == m_end)
                    return false;
                m_p = quote + 1;
                return true;
            }
            *escaped = true;
            m_p = static_cast<const char *>(slash) + 2;
        }
        return false;
    }

    // One value of any kind, counting the objects, arrays and values in it.
    bool skipValue()
    {
        skipBlanks();
        if (m_p >= m_end)
            return false;
        bool escaped = false;
        if (*m_p == '"')
            return skipString(&escaped);
        if (*m_p != '{' && *m_p != '[') {
            const char *start = m_p;
            while (m_p < m_end && !envelopeBlank(*m_p) && *m_p != ',' && *m_p != '}' && *m_p != ']')
                ++m_p;
            return m_p > start;
        }
        QVarLengthArray<char, 64> open;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                if (!skipString(&escaped))
                    return false;
                continue;
            }
            ++m_p;
            if (c == '{' || c == '[') {
                open.append(c);
                ++objects;
                if (c == '[' && !at(']'))
                    ++values; // the first element
            } else if (c == '}' || c == ']') {
                if (open.isEmpty() || open.last() != (c == '}' ? '{' : '['))
                    return false;
                open.removeLast();
                if (open.isEmpty())
                    return true;
            } else if (c == ':') {
                ++values;
            } else if (c == ',' && open.last() == '[') {
                ++values;
            }
        }
        return false;
    }

    qint64 objects = 0;
    qint64 values = 0;

private:
    const char *m_p;
    const char *m_end;
};

// A JSON string from its quoted text.
QString envelopeString(const char *begin, const char *end, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(begin + 1, end - begin - 2);
    const QByteArray array = '[' + QByteArray(begin, end - begin) + ']';
    return QJsonDocument::fromJson(array).array().at(0).toString();
}
}

WebSocketEnvelope WebSocketEnvelope::read(const QByteArray &utf8)
{
    WebSocketEnvelope envelope;
    envelope.bytes = utf8.size();
    const char *begin = utf8.constData();
    EnvelopeScanner scan(begin, begin + utf8.size());
    if (!scan.at('{'))
        return envelope;
    scan.step();
    scan.objects = 1;
    if (scan.at('}')) {
        scan.step();
        envelope.valid = scan.atEnd();
        return envelope;
    }
    const struct
    {
        const QString &key;
        QString WebSocketEnvelope::*field;
    } routing[] = {{M::TYPE, &WebSocketEnvelope::type},
                   {M::CMD, &WebSocketEnvelope::cmd},
                   {M::FROM, &WebSocketEnvelope::from},
                   {M::TO, &WebSocketEnvelope::to},
                   {M::DEVICE, &WebSocketEnvelope::device},
                   {M::REQUEST_ID, &WebSocketEnvelope::requestId},
                   {M::STATUS, &WebSocketEnvelope::status}};
    for (;;) {
        if (!scan.at('"'))
            return envelope;
        const char *keyStart = scan.position();
        bool escaped = false;
        if (!scan.skipString(&escaped))
            return envelope;
        const QString key = envelopeString(keyStart, scan.position(), escaped);
        if (!scan.at(':'))
            return envelope;
        scan.step();
        ++scan.values;
        scan.skipBlanks();
        const char *valueStart = scan.position();
        if (!scan.skipValue())
            return envelope;
        const char *valueEnd = scan.position();
        for (const auto &[name, field] : routing) {
            if (key != name)
                continue;
            // A value that is no string reads as the empty string.
            const bool escaped = std::memchr(valueStart, '\\', size_t(valueEnd - valueStart)) != nullptr;
            envelope.*field = *valueStart == '"' ? envelopeString(valueStart, valueEnd, escaped) : QString();
        }
        if (key == M::PAYLOAD) {
            envelope.payloadFrom = valueStart - begin;
            envelope.payloadLength = valueEnd - valueStart;
        }
        if (scan.at(',')) {
            scan.step();
            continue;
        }
        if (!scan.at('}'))
            return envelope;
        scan.step();
        break;
    }
    envelope.valid = scan.atEnd();
    envelope.objects = scan.objects;
    envelope.values = scan.values;
    return envelope;
}

quint64 WebSocketEnvelope::parsedCost() const
{
    return quint64(bytes) * EnvelopeTextCopies + quint64(objects) * EnvelopeObjectCost
        + quint64(values) * EnvelopeValueCost;
}

quint64 WebSocketEnvelope::mostCost(quint64 bytes)
{
    return bytes * EnvelopeTextCopies
        + bytes / EnvelopeDenseRowBytes * (EnvelopeObjectCost + EnvelopeDenseRowValues * EnvelopeValueCost);
}

void WebSocketEnvelope::appendPayloadTo(WebSocketTextParts &text, const QByteArray &utf8) const
{
    if (payloadFrom < 0 || payloadFrom + payloadLength > utf8.size())
        text.append(QByteArrayLiteral("{}"));
    else
        text.appendSlice(utf8, payloadFrom, payloadLength);
}
