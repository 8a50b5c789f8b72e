#pragma once

#include "mosquittobroker.h"

#include <QByteArray>
#include <QFile>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <malloc.h>
#include <thread>

// What the memory tests of the MQTT receiver share: resident memory of this
// process and its peak, and a sender that holds one message at a time.

// Resident memory of this process with what was freed handed back, in MiB.
inline double residentMiB(const char *field = "VmRSS:")
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The most this process held resident since the last reset, in MiB.
inline double peakResidentMiB()
{
    return residentMiB("VmHWM:");
}

// Starts the peak afresh from what is resident now.
inline bool resetResidentPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Publishes from a thread of its own over a plain socket: each message is
// built just before it goes and is written a slice at a time, so the sender
// holds one message (and a slice) however many it sends, and whatever else
// this process holds is the receiver's. It goes on while the test's own
// thread is busy. It is done once the broker has acknowledged every message
// sent at QoS 1: closing the socket before, with those acknowledgements
// unread, resets the connection, and the broker loses what it had not read
// yet.
class MqttRawPublisher
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        int qos = 0; // 0 or 1
    };
    using Build = std::function<Message(int index)>;

    explicit MqttRawPublisher(const MosquittoBroker &broker) : m_broker(broker) {}
    ~MqttRawPublisher()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(int messages, Build build)
    {
        m_thread = std::thread([this, messages, build = std::move(build)] {
            m_ok = send(messages, build);
            m_done = true;
        });
    }
    bool done() const { return m_done; }
    bool ok() const { return m_ok; }
    // Bytes of the largest message sent.
    qint64 largest() const { return m_largest; }

private:
    static QByteArray text(const QByteArray &utf8)
    {
        return QByteArray(1, char(utf8.size() >> 8)) + char(utf8.size() & 0xff) + utf8;
    }
    static QByteArray packet(char type, qint64 length)
    {
        QByteArray header(1, type);
        do {
            char digit = char(length % 128);
            length /= 128;
            if (length > 0)
                digit = char(digit | 0x80);
            header += digit;
        } while (length > 0);
        return header;
    }
    static bool write(QTcpSocket &socket, const char *data, qint64 size)
    {
        constexpr qint64 Slice = 1024 * 1024;
        for (qint64 at = 0; at < size; at += Slice) {
            if (socket.write(data + at, qMin(Slice, size - at)) < 0)
                return false;
            while (socket.bytesToWrite() > 0) {
                if (!socket.waitForBytesWritten(PatienceMs))
                    return false;
            }
        }
        return true;
    }
    bool send(int messages, const Build &build)
    {
        QTcpSocket socket;
        socket.connectToHost(m_broker.host(), m_broker.port());
        if (!socket.waitForConnected(PatienceMs))
            return false;
        // CONNECT, MQTT 3.1.1: clean session, user name and password.
        const QByteArray variable = text("MQTT") + char(4) + char(0xC2) + char(0) + char(60);
        const QByteArray payload = text({}) + text(m_broker.user().toUtf8()) + text(m_broker.password().toUtf8());
        const QByteArray connect = packet(0x10, variable.size() + payload.size()) + variable + payload;
        if (!write(socket, connect.constData(), connect.size()))
            return false;
        while (socket.bytesAvailable() < 4) {
            if (!socket.waitForReadyRead(PatienceMs))
                return false;
        }
        if (socket.read(4) != QByteArray("\x20\x02\x00\x00", 4))
            return false; // refused
        int atLeastOnce = 0;
        for (int i = 0; i < messages; ++i) {
            const Message message = build(i);
            atLeastOnce += message.qos > 0 ? 1 : 0;
            const QByteArray topic = message.topic.toUtf8();
            const QByteArray &body = message.payload;
            m_largest = qMax(m_largest.load(), qint64(body.size()));
            QByteArray header;
            if (message.qos > 0) {
                const int packetId = i % 65535 + 1;
                header = packet(0x32, 2 + topic.size() + 2 + body.size()) + text(topic) + char(packetId >> 8)
                    + char(packetId & 0xff);
            } else {
                header = packet(0x30, 2 + topic.size() + body.size()) + text(topic);
            }
            if (!write(socket, header.constData(), header.size()) || !write(socket, body.constData(), body.size()))
                return false;
        }
        // PUBACK, four bytes each; the broker sends nothing else here.
        qint64 acknowledged = 0;
        while (acknowledged < qint64(atLeastOnce) * 4) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(PatienceMs))
                return false;
            acknowledged += socket.readAll().size();
        }
        const QByteArray disconnect("\xE0\x00", 2);
        write(socket, disconnect.constData(), disconnect.size());
        socket.disconnectFromHost();
        return true;
    }

    // Minutes: a broker on a machine busy on every core is slow to answer.
    static constexpr int PatienceMs = 120000;

    const MosquittoBroker &m_broker;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
    std::atomic<qint64> m_largest{0};
};
