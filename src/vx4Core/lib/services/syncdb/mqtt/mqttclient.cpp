#include "services/syncdb/mqtt/mqttclient.h"

#include "services/crashdump/crashdumpwriter.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
constexpr int KeepAliveSeconds = 60;
// How soon the network thread notices that the client let go.
constexpr int LoopTimeoutMs = 100;
// How long a DISCONNECT may take to leave before the socket is simply dropped.
constexpr int GoodbyeMs = 1000;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString describe(int rc, int savedErrno)
{
    if (rc == MOSQ_ERR_ERRNO)
        return qt_error_string(savedErrno);
    return QString::fromUtf8(mosquitto_strerror(rc));
}
}

// One connection attempt, shared by the client and its network thread. The
// thread owns the mosquitto handle and is the only one to run its loop; the
// client reaches the handle only to publish and subscribe.
struct MqttSession : std::enable_shared_from_this<MqttSession>
{
    QByteArray host;
    QByteArray username;
    QByteArray password;
    QByteArray clientId;
    int port = MqttClient::DefaultPort;

    std::atomic<bool> stopRequested{false};

    // Two locks so that no lock cycle forms with the library's own: ownerMutex
    // is taken inside library callbacks and never held around a library call;
    // handleMutex is held around the client's library calls and taken by the
    // thread only to retire the handle.
    QMutex ownerMutex;
    MqttClient *owner = nullptr; // null once the client let go
    QMutex handleMutex;
    mosquitto *mosq = nullptr;

    // Written and read on the network thread only: why the connection ended,
    // first cause wins; messages that came after the client let go.
    bool refused = false;
    QString endReason;
    qint64 lateMessages = 0;
    qint64 queueDropped = 0; // in a row, since the last line saying so

    // Handed to the owner's thread and not yet taken there.
    std::atomic<qint64> queuedBytes{0};
    std::atomic<int> queuedMessages{0};

    void run();
    void loop(mosquitto *handle);

    // Queues `call(owner, session)` to the owner's thread, unless the owner
    // let go; says whether it did.
    template<typename Call>
    bool post(Call call)
    {
        QMutexLocker lock(&ownerMutex);
        if (!owner)
            return false;
        MqttClient *client = owner;
        QMetaObject::invokeMethod(
            client, [client, self = shared_from_this(), call] { call(client, self); },
            Qt::QueuedConnection);
        return true;
    }

    // Network thread: whether a message of `bytes` may be queued beside
    // those the owner has not taken yet; counts it when it may.
    bool queue(qint64 bytes);
    void reportQueueDropped();

    static void onConnect(mosquitto *, void *session, int rc);
    static void onMessage(mosquitto *, void *session, const mosquitto_message *message);
};

void MqttSession::onConnect(mosquitto *, void *data, int rc)
{
    auto *session = static_cast<MqttSession *>(data);
    if (rc != 0) {
        session->refused = true;
        session->endReason = QString::fromUtf8(mosquitto_connack_string(rc));
        return;
    }
    session->post([](MqttClient *client, const std::shared_ptr<MqttSession> &self) {
        client->sessionConnected(self);
    });
}

void MqttSession::onMessage(mosquitto *, void *data, const mosquitto_message *message)
{
    auto *session = static_cast<MqttSession *>(data);
    const QString topic = QString::fromUtf8(message->topic);
    if (message->payloadlen > MqttClient::MaxMessageBytes) {
        VX_WARNING("[MQTT] op=receive status=dropped reason=too-large topic="
                   << topic << " bytes=" << message->payloadlen
                   << " limit=" << MqttClient::MaxMessageBytes);
        return;
    }
    const qint64 bytes = message->payloadlen;
    if (!session->queue(bytes)) {
        ++session->queueDropped;
        return;
    }
    session->reportQueueDropped();
    const QByteArray payload = message->payloadlen > 0
        ? QByteArray(static_cast<const char *>(message->payload), message->payloadlen)
        : QByteArray();
    const bool handedOver =
        session->post([topic, payload, bytes](MqttClient *client, const std::shared_ptr<MqttSession> &self) {
            self->queuedBytes -= bytes;
            --self->queuedMessages;
            client->sessionMessage(self, topic, payload);
        });
    // The library has acknowledged it already; the DISCONNECT is on its way.
    if (!handedOver) {
        ++session->lateMessages;
        session->queuedBytes -= bytes;
        --session->queuedMessages;
    }
}

bool MqttSession::queue(qint64 bytes)
{
    const int messages = queuedMessages;
    if (messages > 0
        && (messages >= MqttClient::MaxQueuedMessages || queuedBytes + bytes > MqttClient::MaxQueuedBytes))
        return false;
    queuedBytes += bytes;
    ++queuedMessages;
    return true;
}

void MqttSession::reportQueueDropped()
{
    if (queueDropped == 0)
        return;
    VX_WARNING("[MQTT] op=receive status=dropped reason=queue-full count="
               << queueDropped << " limit_bytes=" << MqttClient::MaxQueuedBytes
               << " limit_messages=" << MqttClient::MaxQueuedMessages);
    queueDropped = 0;
}

void MqttSession::run()
{
    mosquitto *handle = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), true, this);
    if (!handle) {
        endReason = describe(MOSQ_ERR_ERRNO, errno);
    } else {
        mosquitto_threaded_set(handle, true);
        mosquitto_connect_callback_set(handle, &MqttSession::onConnect);
        mosquitto_message_callback_set(handle, &MqttSession::onMessage);
        int rc = MOSQ_ERR_SUCCESS;
        if (!username.isEmpty())
            rc = mosquitto_username_pw_set(handle, username.constData(),
                                           password.isEmpty() ? nullptr : password.constData());
        {
            QMutexLocker lock(&handleMutex);
            mosq = handle;
        }
        if (rc == MOSQ_ERR_SUCCESS && !stopRequested)
            rc = mosquitto_connect(handle, host.constData(), port, KeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS)
            endReason = describe(rc, errno);
        else
            loop(handle);
        reportQueueDropped();
        if (lateMessages > 0)
            VX_WARNING("[MQTT] op=receive status=dropped reason=stopped count=" << lateMessages);
        {
            QMutexLocker lock(&handleMutex);
            mosq = nullptr;
        }
        mosquitto_destroy(handle);
    }
    post([reason = endReason](MqttClient *client, const std::shared_ptr<MqttSession> &self) {
        client->sessionEnded(self, reason);
    });
}

// Runs until the connection ends; never reconnects.
void MqttSession::loop(mosquitto *handle)
{
    QDeadlineTimer goodbye(QDeadlineTimer::Forever);
    bool leaving = false;
    for (;;) {
        if (stopRequested && !leaving) {
            leaving = true;
            mosquitto_disconnect(handle);
            goodbye.setRemainingTime(GoodbyeMs);
        }
        const int rc = mosquitto_loop(handle, LoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            if (endReason.isEmpty())
                endReason = describe(rc, errno);
            return;
        }
        // A refused connection is over even if the broker keeps the socket open.
        if (refused || (leaving && goodbye.hasExpired()))
            return;
    }
}

const qint64 MqttClient::MaxMessageBytes = qint64(WebSocketPeer::MaxMessageBytes);
const qint64 MqttClient::MaxQueuedBytes = MqttClient::MaxMessageBytes;

MqttClient::MqttClient(QObject *parent) : QObject(parent)
{
    initLibrary();
}

MqttClient::~MqttClient()
{
    releaseSession();
}

void MqttClient::setPort(int port)
{
    m_port = port >= 1 && port <= 65535 ? quint16(port) : DefaultPort;
}

void MqttClient::connectToHost()
{
    if (m_state != Disconnected)
        return;
    auto session = std::make_shared<MqttSession>();
    session->host = m_hostname.toUtf8();
    session->port = m_port;
    session->username = m_username.toUtf8();
    session->password = m_password.toUtf8();
    session->clientId = m_clientId.toUtf8();
    session->owner = this;
    try {
        std::thread([session] {
            CrashDumpWriter::guardThread();
            session->run();
        }).detach();
    } catch (const std::system_error &e) {
        setState(Connecting);
        setState(Disconnected, QString::fromLocal8Bit(e.what()));
        return;
    }
    m_session = session;
    setState(Connecting);
}

void MqttClient::disconnectFromHost()
{
    if (m_state == Disconnected)
        return;
    // What the network thread has handed over is delivered first: the
    // library acknowledged those messages to the broker as they came.
    // (Before Connected no message comes, and a late "connected" is dropped.)
    if (m_session && m_state == Connected) {
        {
            QMutexLocker lock(&m_session->ownerMutex);
            m_session->owner = nullptr; // nothing more is handed over
        }
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    releaseSession();
    setState(Disconnected);
}

bool MqttClient::subscribe(const QString &topicFilter, int qos)
{
    if (m_state != Connected || !m_session)
        return false;
    const QByteArray filter = topicFilter.toUtf8();
    QMutexLocker lock(&m_session->handleMutex);
    return m_session->mosq
        && mosquitto_subscribe(m_session->mosq, nullptr, filter.constData(), qos) == MOSQ_ERR_SUCCESS;
}

int MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    if (m_state != Connected || !m_session || payload.size() > INT_MAX)
        return -1;
    const QByteArray name = topic.toUtf8();
    QMutexLocker lock(&m_session->handleMutex);
    if (!m_session->mosq)
        return -1;
    int mid = 0;
    const int rc = mosquitto_publish(m_session->mosq, &mid, name.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void MqttClient::sessionConnected(const std::shared_ptr<MqttSession> &session)
{
    if (session == m_session)
        setState(Connected);
}

void MqttClient::sessionEnded(const std::shared_ptr<MqttSession> &session, const QString &reason)
{
    if (session != m_session)
        return;
    m_session.reset();
    setState(Disconnected, reason);
}

void MqttClient::sessionMessage(const std::shared_ptr<MqttSession> &session, const QString &topic,
                                const QByteArray &payload)
{
    if (session == m_session && m_state == Connected)
        emit messageReceived(topic, payload);
}

// Lets the network thread finish on its own; nothing it does reaches us afterwards.
void MqttClient::releaseSession()
{
    if (!m_session)
        return;
    {
        QMutexLocker lock(&m_session->ownerMutex);
        m_session->owner = nullptr;
    }
    m_session->stopRequested = true;
    m_session.reset();
}

// The password never reaches this line.
void MqttClient::setState(ClientState state, const QString &reason)
{
    if (m_state == state)
        return;
    m_state = state;
    if (reason.isEmpty())
        VX_DEBUG("[MQTT] op=state state=" << state << " host=" << m_hostname << " port=" << m_port);
    else
        VX_DEBUG("[MQTT] op=state state=" << state << " host=" << m_hostname << " port=" << m_port
                                          << " reason=" << reason);
    emit stateChanged(state);
}
