#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <atomic>
#include <utility>

// A terminal at the other end of a link that the terminal under test opens:
// a real QWebSocketServer on a thread of its own, so that taking in a large
// message costs the tested GUI thread nothing. It answers the handshake as
// `id` with `userId` of `point`, answers every sync "ok", can ask for
// tables, and keeps a summary of each text message it received.
class OpenedLinkEnd
{
public:
    struct Received
    {
        QString type;
        QString cmd;
        qsizetype rows = -1; // in the payload's "hall" array (a sync's under "data")
        qsizetype bytes = 0; // of its UTF-8 text
        int frames = 0;      // the frames it came in
    };

    OpenedLinkEnd(const QString &id, int userId, const QString &point = QStringLiteral("point-1"))
        : m_id(id), m_userId(userId), m_point(point)
    {
        m_home.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_home, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~OpenedLinkEnd()
    {
        QMetaObject::invokeMethod(&m_home, [this] { qDeleteAll(m_home.children()); },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QList<Received> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // The messages received whose type and command are these.
    QList<Received> received(const QString &type, const QString &cmd) const
    {
        QList<Received> found;
        for (const Received &message : received()) {
            if (message.type == type && message.cmd == cmd)
                found.append(message);
        }
        return found;
    }
    void send(const QJsonObject &object) { send(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
    void send(const QByteArray &text)
    {
        QMetaObject::invokeMethod(&m_home, [this, text] {
            if (m_socket)
                m_socket->sendTextMessage(QString::fromUtf8(text));
        });
    }

private:
    void listen()
    {
        auto *server = new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode, &m_home);
        server->listen(QHostAddress::LocalHost, 0);
        m_port = server->serverPort();
        QObject::connect(server, &QWebSocketServer::newConnection, server, [this, server] {
            m_socket = server->nextPendingConnection();
            QObject::connect(m_socket, &QWebSocket::textFrameReceived, m_socket, [this] { ++m_frames; });
            QObject::connect(m_socket, &QWebSocket::textMessageReceived, m_socket,
                             [this](const QString &text) { take(text); });
        });
    }

    void take(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        const QJsonObject object = QJsonDocument::fromJson(utf8).object();
        Received message;
        message.bytes = utf8.size();
        message.type = object.value("type").toString();
        message.cmd = object.value("cmd").toString();
        message.frames = std::exchange(m_frames, 0);
        QJsonObject payload = object.value("payload").toObject();
        if (message.cmd == QLatin1String("sync"))
            payload = payload.value("data").toObject();
        if (payload.value("hall").isArray())
            message.rows = payload.value("hall").toArray().size();
        {
            QMutexLocker lock(&m_mutex);
            m_received.append(message);
        }
        if (message.type == QLatin1String("handshake"))
            m_socket->sendTextMessage(compact({{"type", "handshake"}, {"from", m_id}, {"role", "peer"},
                                                {"terminal_user_id", m_userId}, {"ws_port", int(m_port)},
                                                {"terminal_name", "Stand-in " + m_id}, {"long_name", "terminal"},
                                                {"point_uuid", m_point}}));
        else if (message.type == QLatin1String("request") && message.cmd == QLatin1String("sync"))
            m_socket->sendTextMessage(compact({{"type", "response"}, {"cmd", "sync"}, {"from", m_id},
                                               {"to", object.value("from")}, {"request_id", object.value("request_id")},
                                               {"status", "ok"}}));
    }

    static QString compact(const QJsonObject &object)
    {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    const QString m_id;
    const int m_userId;
    const QString m_point;
    QThread m_thread;
    QObject m_home; // lives on m_thread, with everything of the server
    std::atomic<quint16> m_port{0};
    QWebSocket *m_socket = nullptr;
    int m_frames = 0;
    mutable QMutex m_mutex;
    QList<Received> m_received;
};

