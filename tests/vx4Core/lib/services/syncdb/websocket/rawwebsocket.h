#pragma once

#include "patience.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <utility>
#include <vector>

// A WebSocket client written by hand on a TCP socket, so that a test can
// send what QWebSocket never would: the header of a frame without all of its
// payload, or a message whose last frame does not come. Frames go masked
// with a zero key, so the payload is written as it stands.
class RawWebSocket
{
public:
    static constexpr quint8 Continuation = 0x0;
    static constexpr quint8 Text = 0x1;
    static constexpr quint8 Ping = 0x9;
    static constexpr quint8 Pong = 0xA;

    RawWebSocket()
    {
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { readFrames(); });
    }

    // Connects and upgrades; false when the server refused either. The wait
    // ends at the upgrade or the close: the patience only counts when the
    // server never answers, which a busy machine must not be taken for.
    bool open(quint16 port, int timeoutMs = kEventPatienceMs)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return upgrade(timeoutMs);
    }

    // Asks for the upgrade on a connected (or connecting) socket.
    bool upgrade(int timeoutMs = kEventPatienceMs)
    {
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return QTest::qWaitFor([&] { return upgraded || socket.state() == QAbstractSocket::UnconnectedState; },
                               timeoutMs)
            && upgraded;
    }

    // Registers as a waiter handheld.
    bool attach(quint16 port, const QString &id)
    {
        this->id = id;
        if (!open(port))
            return false;
        sendText(QJsonObject{{"type", "handshake"}, {"from", id}, {"role", "client"},
                             {"long_name", "waiter"}, {"terminal_name", "Raw " + id}});
        return true;
    }

    static QByteArray header(quint8 opcode, bool last, quint64 length)
    {
        QByteArray bytes;
        bytes.append(char((last ? 0x80 : 0x00) | opcode));
        if (length < 126) {
            bytes.append(char(0x80 | length));
        } else if (length <= 0xffff) {
            bytes.append(char(0x80 | 126));
            for (int shift = 8; shift >= 0; shift -= 8)
                bytes.append(char((length >> shift) & 0xff));
        } else {
            bytes.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                bytes.append(char((length >> shift) & 0xff));
        }
        bytes.append(QByteArray(4, '\0')); // the mask key
        return bytes;
    }

    void sendFrame(quint8 opcode, bool last, const QByteArray &payload)
    {
        socket.write(header(opcode, last, quint64(payload.size())) + payload);
    }
    // Sends `text` cut into frames of 512 KiB, as QWebSocket sends a message.
    void sendInFrames(const QByteArray &text)
    {
        constexpr qsizetype FrameBytes = 512 * 1024;
        qsizetype at = 0;
        do {
            const bool last = at + FrameBytes >= text.size();
            sendFrame(at == 0 ? Text : Continuation, last, text.mid(at, FrameBytes));
            at += FrameBytes;
        } while (at < text.size());
    }
    void sendText(const QJsonObject &object)
    {
        sendFrame(Text, true, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    void sendHeartbeat(const QString &requestId)
    {
        sendText(QJsonObject{{"type", "request"}, {"cmd", "heartbeat"}, {"from", id}, {"request_id", requestId}});
    }

    // A sync request of this handheld, padded with blanks after the object
    // to `padTo` bytes.
    QByteArray syncText(const QString &requestId, qsizetype padTo = 0) const
    {
        QByteArray text = QJsonDocument(QJsonObject{{"type", "request"},
                                                    {"cmd", "sync"},
                                                    {"from", id},
                                                    {"request_id", requestId},
                                                    {"payload", QJsonObject{{"data", QJsonObject{}}}}})
                              .toJson(QJsonDocument::Compact);
        if (text.size() < padTo)
            text.append(QByteArray(padTo - text.size(), ' '));
        return text;
    }

    // The rows of a sync, about `bytes` of them: a uuid and a time each, the
    // densest rows a sync carries (about 63 bytes of text, ten times that
    // once parsed). `seed` keeps the uuids of different batches apart.
    static QByteArray denseRows(const QString &seed, qsizetype bytes)
    {
        const QByteArray prefix =
            QByteArray::number(qHash(seed), 16).right(8).rightJustified(8, '0') + "-0000-4000-8000-";
        QByteArray rows;
        rows.reserve(bytes + 64);
        rows += '[';
        for (qint64 i = 0; rows.size() < bytes; ++i) {
            if (i > 0)
                rows += ',';
            rows += R"({"uuid":")" + prefix + QByteArray::number(i).rightJustified(12, '0') + R"(","updated_at":1})";
        }
        return rows + ']';
    }

    // Sends a sync request of this handheld for the table "order" with
    // `rows` (a JSON array's text), which is written without a copy.
    void sendRows(const QString &requestId, const QByteArray &rows)
    {
        const QByteArray head = R"({"cmd":"sync","from":")" + id.toUtf8() + R"(","payload":{"data":{"order":)";
        const QByteArray tail = R"(}},"request_id":")" + requestId.toUtf8() + R"(","type":"request"})";
        socket.write(header(Text, true, quint64(head.size() + rows.size() + tail.size())) + head);
        socket.write(rows);
        socket.write(tail);
    }

    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }

    // Reads nothing more: what the server sends stays in its own buffers.
    void stopReading()
    {
        QObject::disconnect(&socket, &QIODevice::readyRead, &socket, nullptr);
        socket.setReadBufferSize(4096);
    }

    // After stopReading: reads at most `bytes` more of what the server sent,
    // as a slow reader takes it, and stops early once a whole text message
    // has come; false when neither happened within the patience.
    bool readSome(qint64 bytes)
    {
        const qsizetype had = texts.size();
        qint64 left = bytes;
        return QTest::qWaitFor([&] {
            const QByteArray chunk = socket.read(left);
            left -= chunk.size();
            take(chunk);
            return left == 0 || texts.size() > had;
        }, kEventPatienceMs);
    }

    // The text messages received so far, parsed here rather than as they
    // arrive, so that a large one costs the test's thread nothing meanwhile.
    const QList<QJsonObject> &answers()
    {
        while (m_parsed.size() < texts.size())
            m_parsed.append(QJsonDocument::fromJson(texts.at(m_parsed.size())).object());
        return m_parsed;
    }

    // The status of the answer to `requestId`; empty when none came before
    // the link closed or the patience ran out.
    QString answer(const QString &requestId, int timeoutMs = kEventPatienceMs)
    {
        QString status;
        (void)QTest::qWaitFor([&] {
            for (const QJsonObject &answer : answers()) {
                if (answer.value("request_id").toString() == requestId)
                    status = answer.value("status").toString();
            }
            return !status.isEmpty() || !isOpen();
        }, timeoutMs);
        return status;
    }

    QTcpSocket socket;
    QString id;
    bool upgraded = false;
    QList<QByteArray> texts;
    // A whole text in one frame larger than this is passed over as it
    // arrives and only counted (a handheld beside others, whose syncs the
    // terminal relays to it, wants its own answers); -1 keeps everything.
    qint64 skipAbove = -1;
    int skipped = 0;
    int pongs = 0; // pongs received
    QList<QByteArray> pings; // the payloads of the pings received; it answers none itself

private:
    void readFrames() { take(socket.readAll()); }

    // The server's frames are unmasked; a large message comes in several.
    void take(const QByteArray &bytes)
    {
        incoming += bytes;
        if (!upgraded) {
            const qsizetype end = incoming.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            upgraded = incoming.startsWith("HTTP/1.1 101");
            incoming.remove(0, end + 4);
        }
        // Read from a cursor and cut once: many small frames in one read
        // would otherwise move the rest of the buffer once each.
        qsizetype at = qMin<qint64>(m_skipping, incoming.size());
        m_skipping -= at;
        while (m_skipping == 0 && incoming.size() - at >= 2) {
            quint64 length = quint8(incoming.at(at + 1)) & 0x7f;
            qsizetype start = at + 2;
            const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
            if (incoming.size() < start + extra)
                break;
            if (extra) {
                length = 0;
                for (int i = 0; i < extra; ++i)
                    length = (length << 8) | quint8(incoming.at(start + i));
                start += extra;
            }
            const quint8 opcode = quint8(incoming.at(at)) & 0x0f;
            const bool last = quint8(incoming.at(at)) & 0x80;
            if (skipAbove >= 0 && opcode == Text && last && length > quint64(skipAbove)) {
                const qsizetype here = qsizetype(qMin<quint64>(length, quint64(incoming.size() - start)));
                m_skipping = qint64(length) - here;
                at = start + here;
                ++skipped;
                continue;
            }
            if (quint64(incoming.size() - start) < length)
                break;
            if (opcode == Pong)
                ++pongs;
            if (opcode == Ping)
                pings.append(incoming.mid(start, qsizetype(length)));
            if (opcode == Text) {
                m_message = incoming.mid(start, qsizetype(length));
                m_inText = true;
            } else if (opcode == Continuation && m_inText) {
                m_message += incoming.mid(start, qsizetype(length));
            }
            if (last && m_inText && (opcode == Text || opcode == Continuation)) {
                texts.append(std::exchange(m_message, {}));
                m_inText = false;
            }
            at = start + qsizetype(length);
        }
        incoming.remove(0, at);
    }

    QByteArray incoming;
    qint64 m_skipping = 0; // bytes of a passed-over frame still to come
    QByteArray m_message; // the text message whose frames are arriving
    bool m_inText = false;
    QList<QJsonObject> m_parsed;
};

// `count` handhelds attached to the terminal at `port`, as "<prefix>-<i>";
// empty when one could not attach.
inline std::vector<std::unique_ptr<RawWebSocket>> meshAttach(int count, int port, const QString &prefix)
{
    std::vector<std::unique_ptr<RawWebSocket>> handhelds;
    for (int i = 0; i < count; ++i) {
        handhelds.push_back(std::make_unique<RawWebSocket>());
        if (!handhelds.back()->attach(quint16(port), QStringLiteral("%1-%2").arg(prefix).arg(i)))
            return {};
    }
    return handhelds;
}

// Heartbeats every 5 s from each of a few handhelds, as real ones send them,
// for as long as it lives: a handheld waiting long for an answer is not
// taken for a silent one.
class RawHeartbeats
{
public:
    explicit RawHeartbeats(QList<RawWebSocket *> handhelds) : m_handhelds(std::move(handhelds))
    {
        m_timer.setInterval(5000);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            for (RawWebSocket *handheld : std::as_const(m_handhelds)) {
                if (handheld->isOpen())
                    handheld->sendHeartbeat(QStringLiteral("beat-%1").arg(++m_beats));
            }
        });
        m_timer.start();
    }

private:
    QList<RawWebSocket *> m_handhelds;
    QTimer m_timer;
    int m_beats = 0;
};
