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

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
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
    int keepAliveSeconds = MqttClient::DefaultKeepAliveSeconds;

    std::atomic<bool> stopRequested{false};
    // Wakes the network thread while it holds off reading (see wake()).
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    MqttSession() = default;
    MqttSession(const MqttSession &) = delete;
    MqttSession &operator=(const MqttSession &) = delete;
    ~MqttSession()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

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
    bool accepted = false;
    bool closedByBroker = false;
    QString endReason;
    qint64 lateMessages = 0;
    // The queue is at its bound: when the owner has taken nothing for half
    // the keep-alive, pushed back each time it takes a message.
    QDeadlineTimer stallSeen;
    bool stallReported = false; // the line saying so was written this hold
    quint64 takesSeen = 0; // of `takes`, as the last turn saw it

    // Handed to the owner's thread and not yet taken there.
    std::atomic<qint64> queuedBytes{0};
    std::atomic<int> queuedMessages{0};
    // Messages the owner has taken so far.
    std::atomic<quint64> takes{0};
    // The network thread holds off reading; the owner wakes it as it takes.
    std::atomic<bool> holding{false};

    void run();
    void loop(mosquitto *handle);
    bool holdsReading();
    int waitWhileHeld(mosquitto *handle);
    // Any thread: the network thread's wait ends now.
    void wake()
    {
        if (wakeFd >= 0)
            eventfd_write(wakeFd, 1);
    }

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

    bool queueFull() const
    {
        return queuedMessages >= MqttClient::MaxQueuedMessages || queuedBytes >= MqttClient::MaxQueuedBytes;
    }
    // Owner's thread: a message queued is taken.
    void taken(qint64 bytes);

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
    session->accepted = true;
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
    // Read while the queue was under its bound: the library has
    // acknowledged it, so it is kept.
    const qint64 bytes = message->payloadlen;
    session->queuedBytes += bytes;
    ++session->queuedMessages;
    const QByteArray payload = message->payloadlen > 0
        ? QByteArray(static_cast<const char *>(message->payload), message->payloadlen)
        : QByteArray();
    const bool handedOver =
        session->post([topic, payload, bytes](MqttClient *client, const std::shared_ptr<MqttSession> &self) {
            self->taken(bytes);
            client->sessionMessage(self, topic, payload);
        });
    // The library has acknowledged it already; the DISCONNECT is on its way.
    if (!handedOver) {
        ++session->lateMessages;
        session->queuedBytes -= bytes;
        --session->queuedMessages;
    }
}

void MqttSession::taken(qint64 bytes)
{
    queuedBytes -= bytes;
    --queuedMessages;
    ++takes;
    if (holding && !queueFull())
        wake();
}

void MqttSession::run()
{
    // With an id of its own the session outlives the connection at the
    // broker: what this client had not read when a connection ended comes
    // again on the next.
    mosquitto *handle = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(),
                                      clientId.isEmpty(), this);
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
            rc = mosquitto_connect(handle, host.constData(), port, keepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS)
            endReason = describe(rc, errno);
        else
            loop(handle);
        holding = false;
        if (lateMessages > 0)
            VX_WARNING("[MQTT] op=receive status=dropped reason=stopped count=" << lateMessages);
        {
            QMutexLocker lock(&handleMutex);
            mosq = nullptr;
        }
        mosquitto_destroy(handle);
    }
    post([reason = endReason, closed = closedByBroker](MqttClient *client,
                                                       const std::shared_ptr<MqttSession> &self) {
        client->sessionEnded(self, reason, closed);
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
        const int rc = !leaving && holdsReading() ? waitWhileHeld(handle) : mosquitto_loop(handle, LoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            if (endReason.isEmpty()) {
                endReason = describe(rc, errno);
                // The broker ended an accepted connection in order.
                closedByBroker = accepted && !leaving && rc == MOSQ_ERR_CONN_LOST;
            }
            return;
        }
        // A refused connection is over even if the broker keeps the socket open.
        if (refused || (leaving && goodbye.hasExpired()))
            return;
    }
}

// Whether to leave the socket unread this turn: while the queue is at its
// bound, whatever the owner does, so what is held never grows past it; the
// broker keeps the rest. An owner that took nothing for half the keep-alive
// gets one line; the hold goes on (the library ends a connection whose
// socket stays unread for about twice the keep-alive, and the owner, told,
// connects again).
bool MqttSession::holdsReading()
{
    if (!queueFull()) {
        holding = false;
        return false;
    }
    const qint64 stallMs = qint64(keepAliveSeconds) * 1000 / 2;
    const quint64 takenNow = takes;
    const bool tookSome = takenNow != takesSeen;
    takesSeen = takenNow;
    if (!holding || tookSome) {
        holding = true;
        stallReported = false;
        stallSeen.setRemainingTime(stallMs);
    }
    if (!stallReported && stallSeen.hasExpired()) {
        stallReported = true;
        VX_WARNING("[MQTT] op=hold status=timeout ms=" << stallMs << " queued_bytes=" << queuedBytes
                                                      << " queued_messages=" << queuedMessages);
    }
    return true;
}

// One turn of the loop without reading: waits for the owner to take a
// message, for room to write, or for the stop; writes what waits to go and
// lets the library ping.
int MqttSession::waitWhileHeld(mosquitto *handle)
{
    pollfd fds[2] = {};
    fds[0].fd = mosquitto_socket(handle);
    fds[0].events = short(POLLRDHUP | (mosquitto_want_write(handle) ? POLLOUT : 0));
    fds[1].fd = wakeFd;
    fds[1].events = POLLIN;
    const qint64 untilStall = stallReported ? qint64(LoopTimeoutMs) : stallSeen.remainingTime();
    const int timeoutMs = int(qBound(qint64(0), untilStall, qint64(LoopTimeoutMs)));
    // `holding` is set: an owner that takes a message from now on wakes us.
    if (!queueFull())
        return MOSQ_ERR_SUCCESS;
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
        return MOSQ_ERR_ERRNO;
    if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        eventfd_read(wakeFd, &count);
    }
    // The broker went or the socket failed: what is left is read, and the
    // loop learns how the connection ended.
    if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return mosquitto_loop(handle, 0, 1);
    if (fds[0].revents & POLLOUT) {
        const int rc = mosquitto_loop_write(handle, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            return rc;
    }
    return mosquitto_loop_misc(handle);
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
    session->keepAliveSeconds = m_keepAliveSeconds;
    session->owner = this;
    m_closedByBroker = false;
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
    m_closedByBroker = false;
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
    const bool sent = m_session->mosq
        && mosquitto_subscribe(m_session->mosq, nullptr, filter.constData(), qos) == MOSQ_ERR_SUCCESS;
    // A network thread that holds off reading still writes, once woken.
    if (sent && m_session->holding)
        m_session->wake();
    return sent;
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
    if (rc != MOSQ_ERR_SUCCESS)
        return -1;
    if (m_session->holding)
        m_session->wake();
    return mid;
}

bool MqttClient::readingHeld() const
{
    return m_session && m_session->holding;
}

qint64 MqttClient::queuedBytes() const
{
    return m_session ? m_session->queuedBytes.load() : 0;
}

void MqttClient::sessionConnected(const std::shared_ptr<MqttSession> &session)
{
    if (session == m_session)
        setState(Connected);
}

void MqttClient::sessionEnded(const std::shared_ptr<MqttSession> &session, const QString &reason,
                              bool closedByBroker)
{
    if (session != m_session)
        return;
    m_session.reset();
    m_closedByBroker = closedByBroker;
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
    m_session->wake();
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
