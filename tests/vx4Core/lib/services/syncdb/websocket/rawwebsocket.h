#pragma once

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

// A WebSocket client written by hand on a TCP socket, so that a test can
// send what QWebSocket never would: the header of a frame without all of its
// payload, or a message whose last frame does not come. Frames go masked
// with a zero key, so the payload is written as it stands.
class RawWebSocket
{
public:
    static constexpr quint8 Continuation = 0x0;
    static constexpr quint8 Text = 0x1;

    RawWebSocket()
    {
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { readFrames(); });
    }

    // Connects and upgrades; false when the server refused either.
    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return QTest::qWaitFor([&] { return upgraded || socket.state() == QAbstractSocket::UnconnectedState; },
                               5000)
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
    void sendText(const QJsonObject &object)
    {
        sendFrame(Text, true, QJsonDocument(object).toJson(QJsonDocument::Compact));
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

    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }

    // The status of the answer to `requestId`; empty when none came.
    QString answer(const QString &requestId, int timeoutMs = 10000)
    {
        QString status;
        (void)QTest::qWaitFor([&] {
            for (const QJsonObject &answer : std::as_const(answers)) {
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
    QList<QJsonObject> answers;

private:
    // The server's frames are unmasked and, here, small and whole.
    void readFrames()
    {
        incoming += socket.readAll();
        if (!upgraded) {
            const qsizetype end = incoming.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            upgraded = incoming.startsWith("HTTP/1.1 101");
            incoming.remove(0, end + 4);
        }
        while (incoming.size() >= 2) {
            quint64 length = quint8(incoming.at(1)) & 0x7f;
            int at = 2;
            const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
            if (incoming.size() < at + extra)
                return;
            if (extra) {
                length = 0;
                for (int i = 0; i < extra; ++i)
                    length = (length << 8) | quint8(incoming.at(at + i));
                at += extra;
            }
            if (quint64(incoming.size()) < at + length)
                return;
            const QByteArray payload = incoming.mid(at, qsizetype(length));
            if ((quint8(incoming.at(0)) & 0x0f) == Text)
                answers.append(QJsonDocument::fromJson(payload).object());
            incoming.remove(0, at + qsizetype(length));
        }
    }

    QByteArray incoming;
};
