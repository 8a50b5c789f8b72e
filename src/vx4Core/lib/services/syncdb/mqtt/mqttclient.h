#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

struct MqttSession;

// One connection to an MQTT broker over libmosquitto. The network work runs on
// a thread of its own; every signal arrives on the thread the client lives in.
// A lost or refused connection stays lost: reconnecting is the owner's call.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    enum ClientState { Disconnected, Connecting, Connected };
    Q_ENUM(ClientState)

    static constexpr quint16 DefaultPort = 1883;
    // The largest payload taken, the peer mesh's message limit: a bigger one
    // is dropped where it arrives, with one warning line, and the connection
    // stays up.
    static const qint64 MaxMessageBytes;
    // Received messages handed to the client's thread and not yet taken
    // there (it may be busy): once they reach this many bytes (the largest
    // message) or this many messages, the network thread stops reading from
    // the broker until the client's thread takes some; the message that
    // crossed the bound is handed over still, so at most one more is held,
    // and nothing more is read while the queue stays at its bound, however
    // long. The library acknowledges a message as it reads it, so nothing
    // read is dropped: the rest waits at the broker (unread on the socket,
    // then in the broker's queue for this client) and is read when the hold
    // ends. Pings and what the client sends go out meanwhile. When the
    // thread has taken nothing for half the keep-alive (each message it
    // takes starts that time afresh) one line says so. A socket left unread
    // for about twice the keep-alive ends the connection (Disconnected);
    // with a client id of its own the broker keeps what was not read for the
    // next connection, without one it discards it.
    static const qint64 MaxQueuedBytes;
    static constexpr int MaxQueuedMessages = 1024;
    // Seconds the client and the broker go at most without hearing from
    // each other (a ping is sent then); the library takes 5 at least.
    static constexpr int DefaultKeepAliveSeconds = 60;

    explicit MqttClient(QObject *parent = nullptr);
    // Never waits for the network: a live connection is closed in the background.
    ~MqttClient() override;

    // Connection settings; a change takes effect on the next connectToHost().
    QString hostname() const { return m_hostname; }
    void setHostname(const QString &hostname) { m_hostname = hostname; }
    quint16 port() const { return m_port; }
    void setPort(int port); // outside 1..65535 means DefaultPort
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    // Empty: the library makes up a random id for each connection, and the
    // broker forgets the session with it. With an id, the session (its
    // subscriptions, the messages not yet read) outlives the connection.
    QString clientId() const { return m_clientId; }
    void setClientId(const QString &clientId) { m_clientId = clientId; }
    int keepAliveSeconds() const { return m_keepAliveSeconds; }
    void setKeepAliveSeconds(int seconds) { m_keepAliveSeconds = seconds; }

    ClientState state() const { return m_state; }
    // Whether the last connection, once accepted, was closed by the broker
    // (not by this client, the network or a keep-alive): as it does when
    // another client connects under the same id.
    bool closedByBroker() const { return m_closedByBroker; }
    // Whether the network thread holds off reading from the broker now,
    // waiting for this thread to take what it has handed over.
    bool readingHeld() const;
    // Bytes of the messages handed to this thread and not yet taken: what
    // the byte bound above limits.
    qint64 queuedBytes() const;

    // From Disconnected only: goes Connecting at once, then Connected or back to
    // Disconnected. Ignored in the other states.
    void connectToHost();
    // Goes Disconnected at once; the broker is told in the background. The
    // messages received so far (the library has acknowledged them) come out
    // of messageReceived first; one that comes later still is dropped and
    // counted in a warning line.
    void disconnectFromHost();

    // Both work only while Connected. subscribe() says whether the request was
    // sent; publish() returns the message id, or -1 when nothing was sent.
    bool subscribe(const QString &topicFilter, int qos = 0);
    int publish(const QString &topic, const QByteArray &payload, int qos = 0, bool retain = false);

signals:
    void stateChanged(MqttClient::ClientState state);
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    friend struct MqttSession;
    void sessionConnected(const std::shared_ptr<MqttSession> &session);
    void sessionEnded(const std::shared_ptr<MqttSession> &session, const QString &reason, bool closedByBroker);
    void sessionMessage(const std::shared_ptr<MqttSession> &session, const QString &topic,
                        const QByteArray &payload);
    void releaseSession();
    void setState(ClientState state, const QString &reason = {});

    QString m_hostname;
    quint16 m_port = DefaultPort;
    QString m_username;
    QString m_password;
    QString m_clientId;
    int m_keepAliveSeconds = DefaultKeepAliveSeconds;
    ClientState m_state = Disconnected;
    bool m_closedByBroker = false;
    std::shared_ptr<MqttSession> m_session; // the running connection, if any
};
