#include "websocketpeer.h"

#include "appcore/appenv.h"
#include "models/syncmodel.h"
#include "services/syncdb/websocket/websocketbeacon.h"
#include "services/syncdb/websocket/websocketinitdbtext.h"
#include "shared/network/networkinterfaces.h"
#include "shared/contextcontinuation.h"
#include "shared/logging.h"
#include "shared/memorytuning.h"

#include <QCoreApplication>
#include <climits>
#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
using M = WebSocketMessages;

const QString PEER_HANDSHAKE = QStringLiteral("handshake");
const QString PEER_ROLE = QStringLiteral("role");
const QString PEER_ROLE_PEER = QStringLiteral("peer");
const QString PEER_ROLE_CLIENT = QStringLiteral("client");
const QString PEER_TERMINAL_USER_ID = QStringLiteral("terminal_user_id");
const QString PEER_REAL_TERMINAL_USER_ID = QStringLiteral("real_terminal_user_id");
const QString PEER_WS_PORT = QStringLiteral("ws_port");
const QString PEER_POINT_UUID = QStringLiteral("point_uuid");
const QString PEER_SHORT_NAME = QStringLiteral("short_name");
const QString PEER_LONG_NAME = QStringLiteral("long_name");
const QString PEER_TERMINAL_NAME = QStringLiteral("terminal_name");
const QString PEER_VERSION_NAME = QStringLiteral("version_name");
const QString PEER_VERSION_CODE = QStringLiteral("version_code");
// This terminal holds its link back while it stores what came on it and
// answers every sync on the link it came on once stored: its missing pongs
// meanwhile are forgiven (see PeerInfo::holdsLinkWhileStoring).
const QString PEER_HOLDS_LINK_WHILE_STORING = QStringLiteral("holds_link_while_storing");

const char *const PEER_BIND_VARIABLE = "VX4_PEER_BIND";

QString peerCompactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// For messages that may carry rows: sent as UTF-8, a large one is framed on
// a worker (or written as it is), not converted and masked here.
QByteArray peerCompactUtf8(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The object of a handshake, or an empty one when the text is none.
QJsonObject peerHandshakeOf(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    if (object.value(M::TYPE).toString() != PEER_HANDSHAKE || object.value(M::FROM).toString().isEmpty())
        return {};
    return object;
}

// The other end of a TCP or WebSocket connection, "address:port".
template <typename Socket>
QString peerRemoteOf(const Socket *socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

// A whole number that fits an int, else the fallback.
int peerIntOr(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < INT_MIN || number > INT_MAX)
        return fallback;
    return int(number);
}
}

WebSocketPeer::WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_logic(logic), m_handler(env, logic), m_messages(env),
      m_budget(MaxHeldBytes, MaxUnsentBytes),
      m_inbox([this](QWebSocket *source, const WebSocketIncoming &incoming) { onIncoming(source, incoming); },
              [this](QWebSocket *source, quint64 bytes, quint64 cost, quint64 total) {
                  onWaiting(source, bytes, cost, total);
              }),
      m_syncRelay(env, [this](QWebSocket *socket, const WebSocketTextParts &utf8,
                              QWebSocket *causedBy) { m_outbox.send(socket, utf8, causedBy); })
{
    qRegisterMetaType<LocalDevice>();
    qRegisterMetaType<QList<Sync>>();

    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(DebounceMs);
    connect(&m_debounceTimer, &QTimer::timeout, this, &WebSocketPeer::debouncePublish);
    // Flows journal on pool threads: the rows arrive here queued.
    connect(env->syncModel.get(), &SyncModel::inserted, this, &WebSocketPeer::publish);

    connect(&m_handler, &WebSocketIOHandler::firstSyncFinished, this, &WebSocketPeer::firstSyncFinished);
    connect(&m_handler, &WebSocketIOHandler::syncFinished, this, &WebSocketPeer::syncFinished);
    connect(&m_handler, &WebSocketIOHandler::tableSynced, this, &WebSocketPeer::tableSynced);
    connect(&m_handler, &WebSocketIOHandler::tableSyncing, this, &WebSocketPeer::tableSyncing);
    connect(&m_handler, &WebSocketIOHandler::needBackSync, this, &WebSocketPeer::needBackSync);
    connect(&m_handler, &WebSocketIOHandler::kktTasksAssigned, this, &WebSocketPeer::kktTasksAssigned);
    connect(&m_handler, &WebSocketIOHandler::printerTasksAssigned, this,
            &WebSocketPeer::printerTasksAssigned);
    connect(&m_handler, &WebSocketIOHandler::updateEnvEntity, this, &WebSocketPeer::updateEnvEntity);
    connect(&m_handler, &WebSocketIOHandler::runFlow, this, &WebSocketPeer::runFlow);
    connect(&m_handler, &WebSocketIOHandler::flowResult, this, &WebSocketPeer::flowResult);
    connect(&m_handler, &WebSocketIOHandler::sendJson, this, &WebSocketPeer::sendToConnection);
    connect(&m_handler, &WebSocketIOHandler::sendText, this, &WebSocketPeer::sendTextToConnection);
    connect(&m_handler, &WebSocketIOHandler::sendBroadcast, this, &WebSocketPeer::broadcastToAll);
    m_handler.setAccount(m_account);
    // An answer is queued only beside what is queued already: past the
    // budget, the largest holder of unsent bytes would be closed for it.
    m_handler.setSendRoom([this](quint64 bytes) { return m_budget.hasRoomToSend(bytes); });
    connect(&m_handler, &WebSocketIOHandler::busy, this, [this](const QJsonObject &request, QObject *connection) {
        WebSocketEnvelope envelope;
        envelope.from = request.value(M::FROM).toString();
        envelope.cmd = request.value(M::CMD).toString();
        envelope.requestId = request.value(M::REQUEST_ID).toString();
        // No room for the answer's next step, or to queue it: the whole
        // terminal's room, not this device's.
        if (QWebSocket *socket = answerLink(envelope.from, connection))
            answerBusy(socket, envelope, BusyRoom::Terminal);
    });
    connect(&m_handler, &WebSocketIOHandler::responseReceived, this, &WebSocketPeer::isSynced);
    // How each sync went, for a repeat of it.
    const auto ended = [this](const QString &requestId, bool ok, const QString &description,
                              const QString &message) { m_seenSyncs.ended(requestId, {ok, description, message}); };
    connect(&m_handler, &WebSocketIOHandler::syncServed, this, ended);
    connect(&m_syncRelay, &WebSocketSyncRelay::answered, this, ended);
    // The master link is never paused over the byte budget: read no
    // further means held back here, its answers unread behind what came.
    m_syncRelay.setHeldCheck([this](const QWebSocket *link) { return m_budget.isPaused(link); });
    m_handler.setMaster(true);

    m_clock.start();
    m_pingTimer.setInterval(PingMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &WebSocketPeer::pingAllPeers);
    m_reconnectTimer.setInterval(ReconnectMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketPeer::tryReconnect);
}

bool WebSocketPeer::isConnect() const
{
    return !m_peers.isEmpty() || !m_clients.isEmpty();
}

QHostAddress WebSocketPeer::listenAddress()
{
    const QString bind = qEnvironmentVariable(PEER_BIND_VARIABLE).trimmed();
    if (bind.isEmpty())
        return QHostAddress(QHostAddress::AnyIPv4);
    const QHostAddress address = writtenAddress(bind);
    if (address.isNull()) {
        // Whoever set it meant to keep the machine off the network.
        VX_WARNING("[SYNC][WEBSOCKET] status=error reason=bad-peer-bind value=" << bind << " listen=127.0.0.1");
        return QHostAddress(QHostAddress::LocalHost);
    }
    return address;
}

QHostAddress WebSocketPeer::serverAddress() const
{
    return m_listener ? m_listener->serverAddress() : QHostAddress();
}

void WebSocketPeer::limitIncoming(QWebSocket *socket, quint64 bytes)
{
    socket->setMaxAllowedIncomingFrameSize(bytes);
    socket->setMaxAllowedIncomingMessageSize(bytes);
}

void WebSocketPeer::setBackSyncJournal(EntitiesUpdater::Journal journal)
{
    m_handler.setBackSyncJournal(std::move(journal));
}

void WebSocketPeer::run()
{
    const QString shortName = env->shortAppName.get();
    if (shortName == QLatin1String("wt") || m_server)
        return;
    m_handler.giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever)); // running again after a stop
    m_localId = m_messages.identity();
    const int configured = env->waiterConfig.get().port;
    m_wsPort = configured >= 0 && configured <= 0xffff ? quint16(configured) : quint16(3000);
    const TermianlConfig terminal = env->terminalConfig.get();
    m_localTerminalUserId =
        shortName == QLatin1String("tr") && terminal.is_master ? 0 : terminal.user_id;

    m_server = new QWebSocketServer(QStringLiteral("PeerServer"), QWebSocketServer::NonSecureMode, this);
    // Connections are accepted here and handed to the WebSocket server for
    // the upgrade, so that every byte they send is counted from the start.
    m_listener = new QTcpServer(m_server);
    const QHostAddress address = listenAddress();
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        if (m_listener->listen(address, m_wsPort)) {
            // Port 0 takes a free one: the handshake and the beacon carry the real one.
            m_wsPort = m_listener->serverPort();
            VX_DEBUG("[SYNC][WEBSOCKET] status=listening port=" << m_wsPort);
            connect(m_listener, &QTcpServer::newConnection, this, &WebSocketPeer::onTcpConnection);
            connect(m_listener, &QTcpServer::acceptError, this, &WebSocketPeer::onAcceptError);
            connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketPeer::onNewConnection);
            if (!WebSocketBeacon::isSwitchedOff()) {
                if (!m_beacon) {
                    m_beacon = new WebSocketBeacon(WebSocketBeacon::configuredDiscoveryPort(), m_wsPort, this);
                    connect(m_beacon, &WebSocketBeacon::peerDiscovered, this,
                            &WebSocketPeer::onPeerDiscovered);
                }
                m_beacon->start();
            }
            m_pingTimer.start();
            return;
        }
        VX_DEBUG("[SYNC][WEBSOCKET] op=try port=" << m_wsPort << " status=busy");
        ++m_wsPort;
    }
    VX_CRITICAL("[SYNC][WEBSOCKET] status=error atemt=" << PortAttempts);
    m_server->deleteLater();
    m_server = nullptr;
    m_listener = nullptr;
}

void WebSocketPeer::stop()
{
    // The batches received and not stored yet give up at the deadline, so
    // the quit does not wait for them one after another; their senders hear
    // nothing and send them again.
    m_handler.giveUpAt(QDeadlineTimer(m_stopDeadlineMs));
    m_reconnectTimer.stop();
    m_reconnectTargets.clear();
    m_pingTimer.stop();
    disconnect(env->syncModel.get(), nullptr, this, nullptr);
    if (m_beacon)
        m_beacon->stop();
    if (!m_server)
        return;
    QList<QWebSocket *> sockets;
    for (const PeerInfo &peer : std::as_const(m_peers))
        sockets.append(peer.socket);
    sockets += m_clients.values();
    sockets += m_pendingSockets.keys();
    const QList<QTcpSocket *> upgrading = m_upgrading.values();
    m_peers.clear();
    m_clients.clear();
    m_pendingSockets.clear();
    m_upgrading.clear();
    m_syncRelay.clear();
    m_unanswered.dropAll("stopped");
    m_lostMasterId.clear();
    m_inbox.clear();
    m_outbox.clear();
    // Disconnected first: no deviceDisconnected, connectedChanged or
    // reconnect follows from stopping.
    for (QWebSocket *socket : std::as_const(sockets))
        closeAndRelease(socket);
    for (QTcpSocket *transport : upgrading) {
        disconnect(transport, nullptr, this, nullptr);
        transport->abort();
        transport->deleteLater();
    }
    m_listener->close();
    m_listener = nullptr; // goes with the server
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

void WebSocketPeer::onPeerDiscovered(QString host, ushort wsPort)
{
    if (isPeerConnected(host, wsPort) || isConnecting(host, wsPort))
        return;
    connectToPeer(host, wsPort);
}

bool WebSocketPeer::isPeerConnected(const QString &host, quint16 port) const
{
    for (const PeerInfo &peer : m_peers) {
        if (peer.host == host && (peer.wsPort == port || peer.remotePort == port))
            return true;
    }
    return false;
}

bool WebSocketPeer::isConnecting(const QString &host, quint16 port) const
{
    const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
    for (const QString &value : m_pendingSockets) {
        if (value == target)
            return true;
    }
    return false;
}

void WebSocketPeer::connectToPeer(const QString &host, quint16 port)
{
    const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
    if (awaitingHandshake() >= MaxPendingHandshakes) {
        // The next beacon or reconnect tick tries again.
        VX_WARNING("[SYNC][WEBSOCKET] op=connect status=refused reason=too-many-pending target=" << target);
        return;
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    limitIncoming(socket, MaxHandshakeBytes);
    m_pendingSockets.insert(socket, target);
    // Each socket's signals carry the socket along: sender() would look it
    // up among every connection made to this object, which work in
    // progress keeps adding to.
    connect(socket, &QWebSocket::connected, this, [this, socket] { outgoingConnected(socket); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) { outgoingError(socket, error); });
    // A refused attempt reports its disconnection before its error, and the
    // disconnection forgets the attempt: its retry is kept here first.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (m_pendingSockets.contains(socket))
            retryAttempt(m_pendingSockets.take(socket));
        socketGone(socket);
    });
    m_outbox.opened(socket); // its frames are masked
    socket->open(QUrl(QStringLiteral("ws://%1:%2").arg(host).arg(port)));
    // The socket reads through a TCP socket of its own.
    auto *transport = socket->findChild<QAbstractSocket *>();
    if (transport)
        m_budget.watch(transport, socket);
    m_sizeRefusals.watch(socket, transport);
    m_closer.watch(socket, transport);
}

int WebSocketPeer::awaitingHandshake() const
{
    return int(m_upgrading.size() + m_pendingSockets.size());
}

bool WebSocketPeer::hasRoomFor(const QString &id)
{
    if (m_peers.size() + m_clients.size() < MaxRegistered || m_peers.contains(id) || m_clients.contains(id))
        return true;
    VX_WARNING("[SYNC][WEBSOCKET] op=register status=refused reason=too-many-registered id="
               << id << " limit=" << MaxRegistered);
    return false;
}

void WebSocketPeer::onTcpConnection()
{
    // Emitted within the listener's accepting pass; see onAcceptError.
    if (!m_acceptedInPass) {
        m_acceptedInPass = true;
        QTimer::singleShot(0, this, [this] { m_acceptedInPass = false; });
    }
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *transport = m_listener->nextPendingConnection();
        const QString remote = peerRemoteOf(transport);
        if (awaitingHandshake() >= MaxPendingHandshakes) {
            VX_WARNING("[SYNC][WEBSOCKET] op=accept status=refused reason=too-many-pending remote=" << remote);
            transport->abort();
            transport->deleteLater();
            continue;
        }
        m_upgrading.insert(remote, transport);
        m_budget.watch(transport); // before the upgrade reads anything
        // The address may come again on a later connection; only this one's entry goes.
        const auto forget = [this, transport, remote] {
            if (m_upgrading.value(remote) == transport)
                m_upgrading.remove(remote);
        };
        connect(transport, &QObject::destroyed, this, forget);
        // Gone before its upgrade (refused, aborted over the budget): the
        // TCP socket, a child of the listener, goes too.
        connect(transport, &QAbstractSocket::disconnected, this, [forget, transport] {
            forget();
            transport->deleteLater();
        });
        // An upgrade that never ends gives its place back like a missing handshake.
        QTimer::singleShot(m_handshakeTimeoutMs, transport, [this, transport, remote] {
            if (m_upgrading.value(remote) != transport)
                return;
            VX_DEBUG("[SYNC][WEBSOCKET] op=upgrade status=timeout remote=" << remote);
            m_upgrading.remove(remote);
            transport->abort();
            transport->deleteLater();
        });
        m_server->handleConnection(transport);
    }
}

void WebSocketPeer::onAcceptError(QAbstractSocket::SocketError error)
{
    if (!m_listener)
        return;
    // The listener has paused itself; without this it would stay deaf.
    // Qt keeps a socket engine's first error for good, so after one real
    // failure every pass that accepted and found nothing more reports it
    // again: such a pass goes on at once and unlogged.
    if (m_acceptedInPass) {
        m_acceptedInPass = false;
        QTimer::singleShot(0, m_listener, [listener = m_listener] { listener->resumeAccepting(); });
        return;
    }
    VX_WARNING("[SYNC][WEBSOCKET] op=accept status=error error=" << error << " retry_ms=" << m_acceptRetryMs);
    QTimer::singleShot(m_acceptRetryMs, m_listener, [listener = m_listener] { listener->resumeAccepting(); });
}

void WebSocketPeer::onNewConnection()
{
    if (!m_server)
        return;
    QWebSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    socket->setParent(this); // outlives the server until it is closed
    // The TCP socket it was upgraded from: its bytes and this socket's
    // frames count together.
    QTcpSocket *transport = m_upgrading.take(peerRemoteOf(socket));
    if (transport) {
        disconnect(transport, &QAbstractSocket::disconnected, this, nullptr);
        m_budget.watch(transport, socket);
    }
    m_sizeRefusals.watch(socket, transport);
    m_closer.watch(socket, transport);
    limitIncoming(socket, MaxHandshakeBytes); // nobody knows yet who it is
    m_pendingSockets.insert(socket, socket->peerAddress().toString());
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { handshakeOn(socket, message, false); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketGone(socket); });
    armHandshakeTimeout(socket); // the connecting side speaks first
}

void WebSocketPeer::armHandshakeTimeout(QWebSocket *socket)
{
    QTimer::singleShot(m_handshakeTimeoutMs, socket, [this, socket] {
        if (!m_pendingSockets.contains(socket))
            return;
        // Its handshake may wait behind the pause: it gets its time again.
        if (m_budget.isPaused(socket)) {
            armHandshakeTimeout(socket);
            return;
        }
        VX_DEBUG("[SYNC][WEBSOCKET] op=handshake status=timeout remote=" << m_pendingSockets.value(socket));
        // Gone now: a remote that never answers the close keeps no place.
        socketGone(socket);
    });
}

void WebSocketPeer::onOutgoingConnected()
{
    outgoingConnected(qobject_cast<QWebSocket *>(sender()));
}

void WebSocketPeer::outgoingConnected(QWebSocket *socket)
{
    if (!socket)
        return;
    disconnect(socket, &QWebSocket::textMessageReceived, this, nullptr);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { handshakeOn(socket, message, true); });
    // Open now: a refusal of the handshake is no failed attempt.
    disconnect(socket, &QWebSocket::disconnected, this, nullptr);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketGone(socket); });
    sendHandshake(socket);
    armHandshakeTimeout(socket);
}

void WebSocketPeer::sendHandshake(QWebSocket *socket)
{
    const TermianlConfig terminal = env->terminalConfig.get();
    const QJsonObject handshake{
        {M::TYPE, PEER_HANDSHAKE},
        {M::FROM, m_localId},
        {PEER_ROLE, PEER_ROLE_PEER},
        {PEER_TERMINAL_USER_ID, m_localTerminalUserId},
        {PEER_WS_PORT, int(m_wsPort)},
        {PEER_REAL_TERMINAL_USER_ID, terminal.user_id},
        {PEER_POINT_UUID, terminal.point_uuid},
        {PEER_SHORT_NAME, env->shortAppName.get()},
        {PEER_LONG_NAME, env->longAppName.get()},
        {PEER_TERMINAL_NAME, terminal.name},
        {PEER_VERSION_NAME, env->appVersion.get()},
        {PEER_VERSION_CODE, env->versionCode.get()},
        {PEER_HOLDS_LINK_WHILE_STORING, true},
    };
    sendText(socket, peerCompactText(handshake));
}

void WebSocketPeer::onHandshakeReceived(QString message)
{
    handshakeOn(qobject_cast<QWebSocket *>(sender()), message, false);
}

void WebSocketPeer::onOutgoingHandshakeReceived(QString message)
{
    handshakeOn(qobject_cast<QWebSocket *>(sender()), message, true);
}

void WebSocketPeer::handshakeOn(QWebSocket *socket, const QString &message, bool outgoing)
{
    if (!socket)
        return;
    const QJsonObject handshake = peerHandshakeOf(message);
    if (handshake.isEmpty())
        return; // keeps waiting for a handshake
    if (!hasRoomFor(handshake.value(M::FROM).toString())) {
        closeAndRelease(socket);
        return;
    }
    m_pendingSockets.remove(socket);
    // Only the accepting side hears from a handheld.
    if (!outgoing && handshake.value(PEER_ROLE).toString() == PEER_ROLE_CLIENT)
        registerClient(socket, handshake.value(M::FROM).toString(),
                       handshake.value(PEER_TERMINAL_NAME).toString(), handshake.value(PEER_LONG_NAME).toString());
    else
        acceptPeerHandshake(socket, handshake, outgoing);
}

void WebSocketPeer::acceptPeerHandshake(QWebSocket *socket, const QJsonObject &handshake, bool outgoing)
{
    const QString id = handshake.value(M::FROM).toString();
    const int terminalUserId = peerIntOr(handshake, PEER_TERMINAL_USER_ID, -1);
    const int realTerminalUserId = peerIntOr(handshake, PEER_REAL_TERMINAL_USER_ID, terminalUserId);
    const int announcedPort = peerIntOr(handshake, PEER_WS_PORT, -1);
    const quint16 peerServerPort = announcedPort > 0 && announcedPort <= 0xffff
        ? quint16(announcedPort)
        : (outgoing ? socket->peerPort() : quint16(0));

    // A handshake that names no point is refused like a foreign one, unless
    // this terminal knows no point either.
    const QString ownPoint = env->terminalConfig.get().point_uuid;
    if (!ownPoint.isEmpty() && handshake.value(PEER_POINT_UUID).toString() != ownPoint) {
        closeAndRelease(socket);
        return;
    }

    const auto registered = m_peers.constFind(id);
    if (registered != m_peers.constEnd()) {
        // Between two terminals the connection opened by the one whose id
        // sorts first survives.
        const bool keepOutgoing = m_localId < id;
        if (registered->outgoing == keepOutgoing || registered->outgoing == outgoing) {
            closeAndRelease(socket);
            return;
        }
        VX_DEBUG("[SYNC][WEBSOCKET] op=replace_duplicate id=" << id << " keep_outgoing=" << keepOutgoing);
        QWebSocket *old = registered->socket;
        m_peers.remove(id);
        m_unanswered.linkClosed(id, clockMs());
        m_syncRelay.linkLost(old);
        closeAndRelease(old);
    }
    registerPeer(socket, id, terminalUserId, realTerminalUserId,
                 handshake.value(PEER_TERMINAL_NAME).toString(), handshake.value(PEER_LONG_NAME).toString(),
                 peerServerPort, outgoing, handshake.value(PEER_HOLDS_LINK_WHILE_STORING).toBool(false));
    if (!outgoing)
        sendHandshake(socket);
    // Behind the handshakes: what it had not answered when its last link
    // closed, relayed to it or stored here for it while this terminal stood
    // in for it as master.
    for (const QByteArray &utf8 : m_unanswered.sendAgain(id, clockMs()))
        sendUtf8(socket, utf8);
    if (id == m_lostMasterId)
        m_lostMasterId.clear();
}

void WebSocketPeer::closeAndRelease(QWebSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    m_pendingSockets.remove(socket);
    m_inbox.forget(socket);
    m_closer.close(socket);
}

void WebSocketPeer::registerPeer(QWebSocket *socket, const QString &id, int terminalUserId,
                                 int realTerminalUserId, const QString &terminalName,
                                 const QString &longName, quint16 peerServerPort, bool outgoing,
                                 bool holdsLinkWhileStoring)
{
    const QString host = socket->peerAddress().toString();
    m_reconnectTargets.remove(id);
    m_reconnectTargets.remove(QStringLiteral("%1:%2").arg(host).arg(peerServerPort));

    PeerInfo peer;
    peer.socket = socket;
    peer.terminalUserId = terminalUserId;
    peer.device.name = terminalName;
    peer.device.uuid = id;
    peer.device.type = longName;
    peer.device.terminal_user_id = terminalUserId;
    peer.device.real_terminal_user_id = realTerminalUserId;
    peer.device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
    peer.device.is_master = false;
    peer.device.online = true;
    peer.wsPort = peerServerPort;
    peer.outgoing = outgoing;
    peer.host = host;
    peer.remotePort = socket->peerPort();
    peer.heardAt = m_budget.heardAt(socket);
    // What it is sent from now on stands between it and its first ping.
    peer.readMark = m_budget.queuedEver(socket);
    peer.pongAt = clockMs();
    peer.takenAtTick = m_budget.takenEver(socket);
    peer.takenAtPong = peer.takenAtTick;
    peer.holdsLinkWhileStoring = holdsLinkWhileStoring;
    m_peers.insert(id, peer);
    VX_DEBUG("[SYNC][WEBSOCKET] op=registered type=peer id=" << id << "terminalUserId="
                                                              << terminalUserId << "total=" << m_peers.size());

    limitIncoming(socket, MaxMessageBytes);
    // A terminal's link carries the batches of all its handhelds, and the
    // terminal gives it up after three pings this side could not read.
    m_budget.setFirstInLine(socket, true);
    // It may hold its link back while it stores what came on it; whether
    // it is still there is told by its pings, not by what it reads.
    m_budget.setPatient(socket, true);
    disconnect(socket, &QWebSocket::textMessageReceived, this, nullptr);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { m_inbox.push(socket, message); });
    connect(socket, &QWebSocket::pong, this, [this, id, socket](quint64, const QByteArray &payload) {
        const auto found = m_peers.find(id);
        if (found != m_peers.end() && found->socket == socket)
            onPong(*found, payload);
    });
    emit heartbitDevice(peer.device);
    recalculateMaster();
    emit connectedChanged();
    sendUnsyncedToPeer(id);
}

void WebSocketPeer::registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                                   const QString &longName)
{
    // A handheld that comes again under its id replaces its earlier link,
    // which would otherwise stay open, counted and served nowhere.
    if (QWebSocket *earlier = m_clients.value(id); earlier && earlier != socket) {
        VX_DEBUG("[SYNC][WEBSOCKET] op=replace_duplicate type=client id=" << id);
        closeAndRelease(earlier);
    }
    m_clients.insert(id, socket);
    m_silence.watch(socket);
    VX_DEBUG("[SYNC][WEBSOCKET] op=registered type=client id=" << id << "total=" << m_clients.size());
    LocalDevice device;
    device.name = terminalName;
    device.uuid = id;
    device.type = longName;
    device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
    device.online = true;
    emit heartbitDevice(device);
    limitIncoming(socket, MaxMessageBytes);
    disconnect(socket, &QWebSocket::textMessageReceived, this, nullptr);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { m_inbox.push(socket, message); });
    disconnect(socket, &QWebSocket::disconnected, this, nullptr);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { clientGone(socket); });
}

void WebSocketPeer::recalculateMaster()
{
    int winning = m_localTerminalUserId;
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.terminalUserId >= 0 && peer.terminalUserId < winning)
            winning = peer.terminalUserId;
    }
    const bool master = winning == m_localTerminalUserId;
    if (master != m_isMaster) {
        m_isMaster = master;
        VX_DEBUG("[SYNC][WEBSOCKET] op=master_changed is_master=" << m_isMaster << " localTerminalUserId="
                                                                   << m_localTerminalUserId
                                                                   << " winningId=" << winning);
        m_handler.setMaster(m_isMaster);
        emit masterChanged(m_isMaster);
    }
    for (PeerInfo &peer : m_peers) {
        const bool peerIsMaster = peer.terminalUserId == winning;
        // The master's link carries what the master passes on from all its
        // senders; it is never the one closed to keep within the budget.
        m_budget.setExempt(peer.socket, peerIsMaster);
        // Read a share of the account's worth at a time, so that little more
        // is read once what came on it takes its share (see
        // WebSocketMasterBacklog).
        m_budget.setReadAhead(peer.socket, peerIsMaster ? m_masterBacklog.idleReadAhead() : 0);
        if (peer.device.is_master == peerIsMaster)
            continue;
        peer.device.is_master = peerIsMaster;
        peer.device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
        emit heartbitDevice(peer.device);
    }
}

void WebSocketPeer::onPeerDisconnected()
{
    if (auto *socket = qobject_cast<QWebSocket *>(sender()))
        socketGone(socket);
}

void WebSocketPeer::socketGone(QWebSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    m_inbox.forget(socket);
    const QString pending = m_pendingSockets.take(socket);
    if (!pending.isEmpty())
        logIfTooLarge(socket, pending);
    QString followedMaster;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->socket != socket)
            continue;
        const QString id = it.key();
        const PeerInfo peer = it.value();
        logIfTooLarge(socket, id);
        VX_DEBUG("[SYNC][WEBSOCKET] op=disconnected type=peer id=" << id << "terminalUserId="
                                                                    << peer.terminalUserId);
        m_peers.erase(it);
        forgetAwaitedFrom(id);
        m_unanswered.linkClosed(id, clockMs());
        followedMaster = !m_isMaster && peer.device.is_master ? id : QString();
        m_syncRelay.linkLost(socket);
        emit deviceDisconnected(id);
        scheduleReconnect(id, peer.host, peer.wsPort ? peer.wsPort : peer.remotePort);
        break;
    }
    m_closer.close(socket);
    recalculateMaster();
    // The master this terminal followed is gone and this one stands in for
    // it: what its handhelds store here meanwhile goes to that one once it
    // is back. A peer that only took itself for master, or one lost while
    // another still leads, is not owed it.
    if (!followedMaster.isEmpty() && m_isMaster)
        m_lostMasterId = followedMaster;
    if (!isConnect()) {
        clearPendingSyncRequests();
        emit connectedChanged();
    }
}

void WebSocketPeer::onClientDisconnected()
{
    if (auto *socket = qobject_cast<QWebSocket *>(sender()))
        clientGone(socket);
}

void WebSocketPeer::clientGone(QWebSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    m_inbox.forget(socket);
    const QString id = m_clients.key(socket);
    if (!id.isNull() && m_clients.value(id) == socket) {
        logIfTooLarge(socket, id);
        VX_DEBUG("[SYNC][WEBSOCKET] op=disconnected type=client id=" << id);
        emit deviceDisconnected(id);
        m_clients.remove(id);
    }
    m_closer.close(socket);
}

void WebSocketPeer::onIncomingMessage(QString message)
{
    auto *source = qobject_cast<QWebSocket *>(sender());
    if (!source) {
        onIncoming(nullptr, WebSocketInbox::read(message));
        return;
    }
    m_inbox.push(source, std::move(message));
}

void WebSocketPeer::onIncoming(QWebSocket *source, const WebSocketIncoming &incoming)
{
    const WebSocketEnvelope &envelope = incoming.envelope;
    if (!envelope.valid || envelope.from == m_localId)
        return;
    const QString &cmd = envelope.cmd;
    if (cmd == M::CMD_HEARTBEAT)
        return;
    if (envelope.type == M::TYPE_RESPONSE) {
        VX_DEBUG("[SYNC][WEBSOCKET] response received, request_id=" << envelope.requestId << "cmd=" << cmd);
        onResponse(source, incoming.object, incoming.envelope.bytes);
        return;
    }
    if (envelope.type != M::TYPE_REQUEST)
        return;
    // Whole tables and flows go only to the device whose link this is.
    if ((cmd == M::CMD_INIT_DB || cmd == M::CMD_RUN_FLOW) && source && envelope.from != registeredIdOf(source)) {
        refuseNamedSender(source, envelope);
        return;
    }
    if (cmd == M::CMD_SYNC) {
        onSyncRequest(source, incoming);
        return;
    }
    if (source && !m_jobs.hasRoom(source, cmd)) {
        answerBusy(source, envelope);
        return;
    }
    // Terminals send each other no flows; only a handheld has one run here.
    if (cmd == M::CMD_RUN_FLOW && !isClientSocket(source)) {
        refuseFlow(source, incoming.object);
        return;
    }
    // An initDB answer takes room in the account as its text is written;
    // one is not started without room for its first step.
    if (cmd == M::CMD_INIT_DB && source && !m_account->hasRoom(WebSocketInitDbText::RoomStep)) {
        answerBusy(source, envelope, BusyRoom::Terminal);
        return;
    }
    m_jobs.track(source, cmd, m_handler.handleObjectOn(source, incoming.object));
}

void WebSocketPeer::onSyncRequest(QWebSocket *source, const WebSocketIncoming &incoming)
{
    const WebSocketEnvelope &envelope = incoming.envelope;
    // The link from this terminal's master carries every batch the master
    // passes on from all its senders, which the master bounds already:
    // those are queued in order, never refused, and the link is read no
    // further while they do not fit (see WebSocketMasterBacklog).
    const QString peerId = peerIdOf(source);
    const bool fromMaster = m_peers.value(peerId).device.is_master;
    const bool bounded = source && !fromMaster;
    // A terminal's link carries the syncs of all the handhelds it passes on
    // for, each naming its device: each device has request slots and a
    // writer turn of its own there, as it has on that terminal, and the
    // link as a whole is bounded by the account below. An older terminal
    // names the device in "from"; one that names none (the terminal's own
    // rows) counts for the link.
    const QString device = deviceOf(peerId, fromMaster, envelope);
    if (bounded && !m_jobs.hasRoomFor(source, device, M::CMD_SYNC)) {
        answerBusy(source, envelope);
        return;
    }
    // A sync passed on to the master holds none of the requests above once
    // it is on that link; these have a bound of their own.
    const bool passesOn = bounded && !m_isMaster;
    if (passesOn && !m_jobs.hasRoomToPassOn(source)) {
        answerBusy(source, envelope);
        return;
    }
    // What the request will cost is known before anything is built for it:
    // its parsed rows until its job ends, and what this terminal queues for
    // it (on the master the text to every other connection, on a follower
    // to its master), which counts for this sender. That must
    // not be more than the budget lets one connection hold, nor pass the
    // budget beside what is queued to send already: the budget would then
    // close the largest holder of unsent bytes, a sender whose readers are
    // still taking what it was admitted for, or this one.
    const quint64 work = envelope.parsedCost();
    const quint64 size = quint64(incoming.utf8.size());
    const quint64 fanOut = m_isMaster ? relayedBytes(source, size) : fromMaster ? 0 : size;
    // Its copies of earlier messages still waiting for readers that do not
    // take them are bytes the terminal has queued to send: its room, not
    // this device's.
    const quint64 held = m_budget.heldBy(source);
    const quint64 copies = m_budget.causedBy(source);
    if (bounded && held - qMin(held, copies) + fanOut > m_budget.limit()) {
        answerBusy(source, envelope);
        return;
    }
    if (bounded
        && (held + fanOut > m_budget.limit() || !m_account->hasRoom(work) || !m_budget.hasRoomToSend(fanOut))) {
        answerBusy(source, envelope, BusyRoom::Terminal);
        return;
    }
    // Several masters relay to each other, and a sender may send again: a
    // request is handled once, and a repeat hears how it went.
    WebSocketSeenSyncs::Outcome outcome;
    switch (m_seenSyncs.remember(envelope.requestId, &outcome)) {
    case WebSocketSeenSyncs::Seen::Ended:
        answerRepeat(source, envelope.from, envelope.requestId, outcome);
        return;
    case WebSocketSeenSyncs::Seen::InWork:
        awaitFirst(source, envelope, bounded);
        return;
    case WebSocketSeenSyncs::Seen::New:
        break;
    }
    m_account->charge(work);
    // A sync relayed by the master is answered here; any other goes to it.
    if (!m_isMaster && !fromMaster) {
        const QFuture<void> passedOn = passSyncToMaster(source, incoming);
        m_jobs.trackPassedOn(source, passedOn);
        settleWhenDone(passedOn, work, envelope.requestId);
        return;
    }
    const QByteArray utf8 = incoming.utf8;
    // Answered on the link it came on: a terminal the master relayed it to
    // tells the master it stored it (see WebSocketUnansweredSyncs). The
    // turn may come after that link closed: the route guards it from now,
    // and an answer to a closed link is dropped, the rows stored all the
    // same (the sender asks again and hears how it went).
    const WebSocketIOHandler::AnswerRoute route = WebSocketIOHandler::AnswerRoute::on(source);
    // Each device on a terminal's link has a writer turn of its own, as it
    // has slots of its own.
    const QFuture<void> stored = m_jobs.runInTurn(
        source, device, [this, envelope, utf8, route] { return m_handler.serveSync(envelope, utf8, route); },
        device.isNull());
    if (!device.isNull())
        m_jobs.trackFor(source, device, M::CMD_SYNC, stored);
    settleWhenDone(stored, work, envelope.requestId);
    if (fromMaster)
        m_masterBacklog.add(source, stored, work);
    if (!m_isMaster)
        return;
    for (auto peer = m_peers.constBegin(); peer != m_peers.constEnd(); ++peer) {
        if (peer->socket != source)
            sendSyncTo(peer.key(), envelope.requestId, utf8, true, source);
    }
    for (QWebSocket *client : std::as_const(m_clients)) {
        if (client != source)
            sendUtf8(client, utf8, source);
    }
    // Standing in for a master that is gone: what its handhelds stored here
    // goes to it once it is back.
    if (!m_lostMasterId.isEmpty() && !m_peers.contains(m_lostMasterId) && isClientSocket(source))
        m_unanswered.keep(m_lostMasterId, envelope.requestId, utf8, clockMs());
}

QString WebSocketPeer::deviceOf(const QString &peerId, bool fromMaster, const WebSocketEnvelope &envelope)
{
    if (peerId.isEmpty() || fromMaster)
        return {};
    if (!envelope.device.isEmpty())
        return envelope.device;
    return envelope.from.isEmpty() || envelope.from == peerId ? QString() : envelope.from;
}

void WebSocketPeer::sendSyncTo(const QString &id, const QString &requestId, const QByteArray &utf8, bool keep,
                               QWebSocket *causedBy)
{
    const auto peer = m_peers.constFind(id);
    if (peer == m_peers.constEnd())
        return;
    // Its answer tells the peer read at least what was queued before it
    // and the text itself; what still waits in front of it here (see
    // WebSocketOutbox) is not counted, nor its frame's header.
    const quint64 readTo = m_budget.queuedEver(peer->socket) + quint64(utf8.size());
    m_unanswered.sent(id, requestId, quint64(utf8.size()), keep ? utf8 : QByteArray(), clockMs(), readTo);
    sendUtf8(peer->socket, utf8, causedBy);
}

void WebSocketPeer::awaitFirst(QWebSocket *source, const WebSocketEnvelope &request, bool refusable)
{
    // One repeat of an id per connection waits: more answers to one id
    // tell its sender nothing more, and each would hold memory here until
    // the first attempt ends, however many came.
    if (m_seenSyncs.isAwaitedBy(request.requestId, source)) {
        answerBusy(source, request);
        return;
    }
    // What it holds meanwhile is charged like any work admitted (from the
    // master's link, like its batches, without asking).
    const quint64 cost = WebSocketSeenSyncs::waitingCost(request.from, request.requestId);
    if (!refusable) {
        m_account->charge(cost);
    } else if (!m_account->tryCharge(cost)) {
        answerBusy(source, request, BusyRoom::Terminal);
        return;
    }
    m_seenSyncs.await(request.requestId, source,
                      [this, back = QPointer<QWebSocket>(source), from = request.from, requestId = request.requestId,
                       cost](const WebSocketSeenSyncs::Outcome &outcome) {
                          m_account->release(cost);
                          answerRepeat(back, from, requestId, outcome);
                      });
}

void WebSocketPeer::answerRepeat(QWebSocket *source, const QString &from, const QString &requestId,
                                 const WebSocketSeenSyncs::Outcome &outcome)
{
    VX_DEBUG("[SYNC][WEBSOCKET] op=sync status=repeat request_id=" << requestId << " from=" << from
                                                                   << " ok=" << outcome.ok);
    if (!source || source->state() != QAbstractSocket::ConnectedState)
        return;
    const QJsonObject answer = m_messages.response(M::CMD_SYNC, from, requestId, {}, outcome.ok,
                                                   outcome.errorDescription, outcome.errorMessage);
    sendText(source, peerCompactText(answer));
}

void WebSocketPeer::onWaiting(QWebSocket *source, quint64 bytes, quint64 cost, quint64 total)
{
    m_account->setWaiting(total);
    m_budget.setWaiting(total);
    // What waits to be read counts in the account too, and on the master's
    // link as what came on it and is not stored yet, at what it will be
    // charged once read: the link is held before a burst read meanwhile
    // lands in the account at many times its text.
    if (source && source == masterLink())
        m_masterBacklog.setUnread(source, cost);
    else
        m_masterBacklog.check();
    // What as many largest messages as a connection may have requests in
    // work hold as UTF-8 (half as many while they wait as Qt handed them
    // over): a connection that sends faster than its messages are read is
    // read no further until they are.
    if (source)
        m_budget.holdBack(source, bytes > MaxWaitingBytes);
}

void WebSocketPeer::settleWhenDone(const QFuture<void> &work, quint64 cost, const QString &requestId)
{
    const auto settle = [this, cost, requestId] {
        // Its outcome was told first (served, or answered by the master);
        // work that ended without one (the peer stopped meanwhile) leaves
        // a repeat nothing to go by.
        m_seenSyncs.ended(requestId, WebSocketSeenSyncs::forgotten());
        m_account->release(cost);
        m_masterBacklog.check();
    };
    if (work.isFinished()) {
        settle();
        return;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    // Its own context: no connection per request gathers on this object.
    connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, cost, settle] {
        watcher->deleteLater();
        settle();
        // What a large job built is freed on its pool thread, whose heap
        // keeps it resident: the next one would run on another.
        if (cost >= LargeWorkBytes)
            MemoryTuning::returnFreedSoon();
    });
    watcher->setFuture(work);
}

quint64 WebSocketPeer::relayedBytes(const QWebSocket *source, quint64 bytes) const
{
    quint64 copies = 0;
    quint64 sharing = 0;
    for (const PeerInfo &peer : m_peers) {
        if (peer.socket != source)
            ++(peer.outgoing ? copies : sharing);
    }
    for (const QWebSocket *client : m_clients)
        sharing += client != source ? 1 : 0;
    // A small text is copied for each.
    if (bytes < quint64(WebSocketOutbox::LargeBytes))
        return bytes * (copies + sharing);
    return bytes * (copies + qMin<quint64>(sharing, 1));
}

void WebSocketPeer::onResponse(QWebSocket *source, const QJsonObject &response, qsizetype bytes)
{
    // Who answered is the peer registered on the connection. A handheld
    // answers nothing a terminal asked, and nothing it sends goes on.
    const QString responder = peerIdOf(source);
    // An answer the peer passed along in another's name (the master
    // forwarding a third terminal's) tells nothing of what that peer did.
    const bool ownAnswer = !responder.isEmpty() && response.value(M::FROM).toString() == responder;
    // An answer to a sync passed on to the master counts from that link
    // only, and only in the master's own name.
    if (m_syncRelay.takeAnswer(source, response, ownAnswer))
        return;
    if (responder.isEmpty())
        return;
    const QString to = response.value(M::TO).toString();
    // That peer answered a sync we sent it: it read as far as that sync.
    quint64 readTo = 0;
    bool relayed = false;
    if (ownAnswer
        && m_unanswered.answered(responder, response.value(M::REQUEST_ID).toString(),
                                 response.value(M::STATUS).toString() == M::STATUS_OK, clockMs(), &readTo,
                                 &relayed)) {
        PeerInfo &peer = m_peers[responder];
        peer.holdsLinkWhileStoring = peer.holdsLinkWhileStoring || relayed;
        if (peer.readUpTo < 0)
            peer.readMark = qMax(peer.readMark, readTo);
    }
    if (to == m_localId) {
        m_respondingId = ownAnswer ? responder : QString();
        m_handler.handleObject(response);
        m_respondingId.clear();
        return;
    }
    // Addressed to another terminal: it goes on to that one, whatever it
    // told this one (a terminal answers a sync relayed to it to its first
    // sender, who may count on that answer).
    const auto peer = m_peers.constFind(to);
    if (peer == m_peers.constEnd() || peer->socket == source)
        return;
    // A large answer (a table, say) is written out on a worker, and counts
    // for the terminal that sent it until the other one took it.
    if (bytes < WebSocketInbox::SmallChars) {
        sendText(peer->socket, peerCompactText(response));
        return;
    }
    m_outbox.sendMade(
        peer->socket, [response] { return QJsonDocument(response).toJson(QJsonDocument::Compact); },
        quint64(bytes), source);
}

QFuture<void> WebSocketPeer::passSyncToMaster(QWebSocket *source, const WebSocketIncoming &incoming)
{
    QWebSocket *link = masterLink();
    // Shown here too; the master's answer tells the sender whether the rows
    // are safe.
    // Under its device's id, the one it registered with here, so that the
    // master gives each device request slots of its own.
    const WebSocketEnvelope &envelope = incoming.envelope;
    const QString device = isClientSocket(source) ? registeredIdOf(source)
        : envelope.device.isEmpty()               ? envelope.from
                                                  : envelope.device;
    QFuture<void> answered = m_syncRelay.passOn(source, envelope, incoming.utf8, link, device);
    if (!link)
        return answered; // answered already
    // On the master link it holds none of its sender's requests in work:
    // its answer may wait unread behind what the master streams here while
    // this terminal holds that link back, and the sender's other syncs are
    // still admitted meanwhile, as long as the account has room (it stays
    // charged there until both the rows are shown here and the sender has
    // the master's answer) and what waits for the master fits what the
    // sender may hold (its copies count for it). Its rows are shown here in
    // turn with the sender's others.
    auto both = std::make_shared<QPromise<void>>();
    auto pending = std::make_shared<int>(2);
    both->start();
    const auto oneDone = [both, pending] {
        if (--*pending == 0)
            both->finish();
    };
    const QByteArray utf8 = incoming.utf8;
    const QFuture<void> shown =
        m_jobs.runInTurn(source, QString(), [this, envelope, utf8] { return m_handler.applySyncText(envelope, utf8); },
                         false);
    for (const QFuture<void> &part : {shown, answered}) {
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, oneDone] {
            watcher->deleteLater();
            oneDone();
        });
        watcher->setFuture(part);
    }
    return both->future();
}

QString WebSocketPeer::registeredIdOf(const QWebSocket *socket) const
{
    const QString peer = peerIdOf(socket);
    if (!peer.isEmpty())
        return peer;
    for (auto it = m_clients.constBegin(); it != m_clients.constEnd(); ++it) {
        if (it.value() == socket)
            return it.key();
    }
    return {};
}

QString WebSocketPeer::peerIdOf(const QWebSocket *socket) const
{
    for (auto it = m_peers.constBegin(); it != m_peers.constEnd(); ++it) {
        if (it->socket == socket)
            return it.key();
    }
    return {};
}

QWebSocket *WebSocketPeer::masterLink() const
{
    for (const PeerInfo &peer : m_peers) {
        if (peer.device.is_master)
            return peer.socket;
    }
    return nullptr;
}

bool WebSocketPeer::isClientSocket(const QWebSocket *socket) const
{
    for (const QWebSocket *client : m_clients) {
        if (client == socket)
            return true;
    }
    return false;
}

void WebSocketPeer::refuseFlow(QWebSocket *source, const QJsonObject &request)
{
    const QString from = request.value(M::FROM).toString();
    VX_WARNING("[SYNC][WEBSOCKET] op=runFlow status=refused from=" << from << " flow_name="
                                                                   << request.value(M::FLOW_NAME).toString());
    if (!source)
        return;
    const QJsonObject answer = m_messages.response(
        M::CMD_RUN_FLOW, from, request.value(M::REQUEST_ID).toString(), {}, false,
        QCoreApplication::translate("AppCore", "Это действие нельзя выполнить по запросу другого терминала"),
        QCoreApplication::translate("AppCore", "Действие недоступно"));
    sendText(source, peerCompactText(answer));
}

void WebSocketPeer::refuseNamedSender(QWebSocket *source, const WebSocketEnvelope &request)
{
    const QString &from = request.from;
    const QString &cmd = request.cmd;
    VX_WARNING("[SYNC][WEBSOCKET] op=request status=refused reason=not-the-sender cmd="
               << cmd << " from=" << from << " id=" << registeredIdOf(source));
    const QJsonObject answer = m_messages.response(
        cmd, from, request.requestId, {}, false,
        QCoreApplication::translate("WebSocketPeer", "Запрос подписан чужим именем"),
        QCoreApplication::translate("WebSocketPeer", "Устройство не то, за которое себя выдаёт"));
    sendText(source, peerCompactText(answer));
}

void WebSocketPeer::sendToConnection(const QJsonObject &object, const QString &to, QObject *connection)
{
    if (QWebSocket *socket = answerLink(to, connection))
        sendUtf8(socket, peerCompactUtf8(object));
}

QWebSocket *WebSocketPeer::answerLink(const QString &to, const QObject *connection) const
{
    if (!connection)
        return to.isEmpty() ? nullptr : connectionNamed(to);
    // Only while still registered: a link being closed gets nothing more.
    for (const PeerInfo &peer : m_peers) {
        if (peer.socket == connection)
            return peer.socket;
    }
    for (QWebSocket *client : m_clients) {
        if (client == connection)
            return client;
    }
    return nullptr;
}

QWebSocket *WebSocketPeer::connectionNamed(const QString &id) const
{
    const auto peer = m_peers.constFind(id);
    if (peer != m_peers.constEnd())
        return peer->socket;
    return m_clients.value(id);
}

void WebSocketPeer::sendTextToConnection(const QByteArray &utf8, const QString &to, QObject *connection)
{
    if (QWebSocket *socket = answerLink(to, connection))
        sendUtf8(socket, utf8);
}

void WebSocketPeer::sendUtf8(QWebSocket *socket, const QByteArray &utf8, QWebSocket *causedBy)
{
    m_outbox.send(socket, utf8, causedBy);
}

void WebSocketPeer::sendText(QWebSocket *socket, const QString &text)
{
    m_outbox.send(socket, text);
}

void WebSocketPeer::answerBusy(QWebSocket *source, const WebSocketEnvelope &request, BusyRoom room)
{
    const QString &from = request.from;
    const QString &cmd = request.cmd;
    const bool terminal = room == BusyRoom::Terminal;
    if (m_jobs.firstRefusal(source))
        VX_WARNING("[SYNC][WEBSOCKET] op=request status=refused reason=busy room="
                   << (terminal ? "terminal" : "device") << " cmd=" << cmd << " from=" << from);
    const QString why = terminal ? M::terminalBusyText() : M::deviceBusyText();
    const QJsonObject answer = m_messages.response(cmd, from, request.requestId, {}, false, why, M::busyMessage());
    sendText(source, peerCompactText(answer));
}

void WebSocketPeer::broadcastToAll(const QJsonObject &object)
{
    if (!m_isMaster)
        return;
    const QByteArray utf8 = peerCompactUtf8(object);
    const bool sync = object.value(M::TYPE).toString() == M::TYPE_REQUEST && object.value(M::CMD).toString() == M::CMD_SYNC;
    for (auto peer = m_peers.constBegin(); peer != m_peers.constEnd(); ++peer) {
        if (sync)
            sendSyncTo(peer.key(), object.value(M::REQUEST_ID).toString(), utf8, false);
        else
            sendUtf8(peer->socket, utf8);
    }
    for (QWebSocket *client : std::as_const(m_clients))
        sendUtf8(client, utf8);
}

// Liveness

void WebSocketPeer::pingAllPeers()
{
    QList<QWebSocket *> closing;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        // A link this side reads nothing from cannot answer, nor can one
        // whose pong waits behind the rest of a large frame.
        if (m_budget.isReceiving(it->socket))
            it->missedPings = 0;
        // Nor can a terminal that holds its link back while it stores what
        // came on it: the ping waits behind the syncs we sent it before.
        // Its own frames (its pings at least) arriving since the last tick
        // tell it is there, as long as one of those syncs waits for its
        // answer and it keeps answering them (see HeldLinkMs); one that
        // sends nothing, or has nothing of ours to answer, misses its pongs.
        // Only what went out before the oldest ping it has not answered
        // stands in front of that ping: what we sent it since, however
        // much, never lengthens its patience.
        const qint64 now = clockMs();
        const SentPing *missing = it->unansweredPings.isEmpty() ? nullptr : &it->unansweredPings.constFirst();
        const qint64 askedAt = missing ? missing->sentAt : now;
        // Any other is not waited for: it may answer relayed syncs to their
        // first senders only.
        const bool storing = it->holdsLinkWhileStoring
            && m_unanswered.isStoring(it.key(), askedAt, now, m_heldLinkMs, m_heldLinkMsPerMiB);
        // Nor can one that is still reading a large message of ours (an
        // answer, a forwarded table) queued in front of the ping it misses,
        // after the one it answered last, or since its registration.
        // Bounded by those bytes alone, from its last pong or its
        // registration, and only while it takes them (one that reads
        // nothing leaves them waiting here once the buffers between us are
        // full) at the pace those figures ask.
        const quint64 before = missing ? missing->queuedBefore : m_budget.queuedEver(it->socket);
        const quint64 unread = before > it->readMark ? before - it->readMark : 0;
        const quint64 taken = m_budget.takenEver(it->socket);
        const bool takes = taken != it->takenAtTick || !m_budget.hasUnsent(it->socket);
        it->takenAtTick = taken;
        const bool keepsPace = now - it->pongAt <= readBoundMs(taken - it->takenAtPong, true);
        const bool reading =
            unread > 0 && takes && keepsPace && now - it->pongAt < readBoundMs(unread, it->readUpTo >= 0);
        // One that read our relayed syncs long ago and answers none keeps
        // its link; only their texts are not kept for it (see
        // WebSocketUnansweredSyncs::answersByNameOnly).
        m_unanswered.answersByNameOnly(it.key(), it->readUpTo, now);
        const qint64 heardAt = m_budget.heardAt(it->socket);
        if (heardAt != it->heardAt && (storing || reading))
            it->missedPings = 0;
        it->heardAt = heardAt;
        if (++it->missedPings < MaxMissedPings) {
            ping(*it);
            continue;
        }
        VX_DEBUG("[SYNC][WEBSOCKET] op=ping id=" << it.key() << "status=closing");
        if (const int unanswered = m_unanswered.waiting(it.key()); unanswered > 0) {
            VX_WARNING("[SYNC][WEBSOCKET] op=ping status=closing reason="
                       << (storing ? "silent" : "no-answer-in-time") << " id=" << it.key()
                       << " unanswered=" << unanswered << " quiet_ms=" << m_unanswered.quietMs(it.key(), now));
        }
        closing.append(it->socket);
    }
    // Gone at once, whether or not the remote ever answers the close.
    for (QWebSocket *socket : std::as_const(closing))
        socketGone(socket);
    const QStringList absent =
        m_unanswered.dropAbsent([this](const QString &id) { return m_peers.contains(id); }, clockMs());
    if (absent.contains(m_lostMasterId))
        m_lostMasterId.clear();
    closeSilentClients();
}

void WebSocketPeer::ping(PeerInfo &peer)
{
    // The oldest stays: the patience is measured from it.
    if (peer.unansweredPings.size() >= MaxUnansweredPings)
        peer.unansweredPings.removeAt(1);
    // Unguessable, so that a pong sent unasked cannot pass for an answer.
    const QByteArray payload = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    peer.unansweredPings.append({payload, clockMs(), m_budget.queuedEver(peer.socket)});
    peer.socket->ping(payload);
}

void WebSocketPeer::onPong(PeerInfo &peer, const QByteArray &payload)
{
    qsizetype answered = 0;
    while (answered < peer.unansweredPings.size() && peer.unansweredPings.at(answered).payload != payload)
        ++answered;
    // Sent unasked, or answering a ping answered already: it tells nothing.
    if (answered == peer.unansweredPings.size())
        return;
    peer.readUpTo = peer.unansweredPings.at(answered).sentAt;
    peer.readMark = peer.unansweredPings.at(answered).queuedBefore;
    peer.pongAt = clockMs();
    peer.takenAtPong = m_budget.takenEver(peer.socket);
    peer.unansweredPings.remove(0, answered + 1);
    peer.missedPings = 0;
}

void WebSocketPeer::closeSilentClients()
{
    QList<QWebSocket *> closing;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        // Paused, or in the middle of a large frame: heard from.
        if (m_budget.isReceiving(it.value()))
            m_silence.excuse(it.value());
        if (!m_silence.isSilent(it.value()))
            continue;
        VX_DEBUG("[SYNC][WEBSOCKET] op=heartbeat id=" << it.key() << " status=closing");
        closing.append(it.value());
    }
    // Gone at once: a handheld that reads nothing never completes the close.
    for (QWebSocket *socket : std::as_const(closing))
        clientGone(socket);
}

void WebSocketPeer::onOutgoingError(QAbstractSocket::SocketError err)
{
    outgoingError(qobject_cast<QWebSocket *>(sender()), err);
}

void WebSocketPeer::outgoingError(QWebSocket *socket, QAbstractSocket::SocketError err)
{
    VX_DEBUG("[SYNC][WEBSOCKET] op=error error=" << err);
    if (!socket)
        return;
    for (const PeerInfo &peer : std::as_const(m_peers)) {
        if (peer.socket == socket) {
            // Registered already: its entry goes now, through the disconnect
            // path, and the socket's own disconnect finds nothing left to do.
            disconnect(socket, nullptr, this, nullptr);
            socketGone(socket);
            return;
        }
    }
    retryAttempt(m_pendingSockets.take(socket));
    socket->deleteLater();
}

void WebSocketPeer::retryAttempt(const QString &value)
{
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return;
    const QString host = value.left(colon);
    const quint16 port = value.mid(colon + 1).toUShort();
    // A target that already covers this address keeps counting its own
    // attempts: a lost peer is tried 12 times, not 12 times per key.
    for (const ReconnectTarget &target : std::as_const(m_reconnectTargets)) {
        if (target.host == host && target.port == port)
            return;
    }
    scheduleReconnect(value, host, port);
}

void WebSocketPeer::logIfTooLarge(QWebSocket *socket, const QString &who)
{
    if (m_sizeRefusals.refusedTooLarge(socket))
        VX_WARNING("[SYNC][WEBSOCKET] op=receive status=error reason=message-too-large id=" << who);
}

void WebSocketPeer::scheduleReconnect(const QString &key, const QString &host, quint16 port)
{
    if (host.isEmpty() || port == 0)
        return;
    ReconnectTarget &target = m_reconnectTargets[key];
    target.host = host;
    target.port = port;
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start();
    VX_DEBUG("[SYNC][WEBSOCKET] op=schedule_reconnect id=" << key << " host=" << host << " port=" << port);
}

void WebSocketPeer::tryReconnect()
{
    for (auto it = m_reconnectTargets.begin(); it != m_reconnectTargets.end();) {
        const QString key = it.key();
        ReconnectTarget &target = it.value();
        if (m_peers.contains(key) || isPeerConnected(target.host, target.port)) {
            if (target.attempts >= MaxReconnectAttempts)
                VX_DEBUG("[SYNC][WEBSOCKET] op=reconnect id=" << key << " status=give-up");
            it = m_reconnectTargets.erase(it);
            continue;
        }
        // An attempt under way is neither repeated nor counted; it also
        // decides before a target is given up, so that its failure finds the
        // target still there and does not start a new one.
        if (isConnecting(target.host, target.port)) {
            ++it;
            continue;
        }
        if (target.attempts >= MaxReconnectAttempts) {
            VX_DEBUG("[SYNC][WEBSOCKET] op=reconnect id=" << key << " status=give-up");
            it = m_reconnectTargets.erase(it);
            continue;
        }
        ++target.attempts;
        VX_DEBUG("[SYNC][WEBSOCKET] op=reconnect id=" << key << " host=" << target.host << " port="
                                                      << target.port << " attempt=" << target.attempts);
        connectToPeer(target.host, target.port);
        ++it;
    }
    if (m_reconnectTargets.isEmpty())
        m_reconnectTimer.stop();
}

// Change exchange

void WebSocketPeer::publish(QList<Sync> syncs)
{
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pendingSyncs.append(syncs);
    }
    m_debounceTimer.start();
}

void WebSocketPeer::debouncePublish()
{
    QList<Sync> rows;
    {
        QMutexLocker lock(&m_pendingMutex);
        rows.swap(m_pendingSyncs);
    }
    QStringList uuids;
    const QJsonObject request = buildSyncRequest(rows, &uuids);
    sendSyncRequest(request, uuids);
}

void WebSocketPeer::forceSync()
{
    debouncePublish();
}

QJsonObject WebSocketPeer::buildSyncRequest(const QList<Sync> &rows, QStringList *uuids) const
{
    return m_messages.sync(M::syncData(rows, uuids));
}

void WebSocketPeer::sendSyncRequest(const QJsonObject &request, const QStringList &uuids)
{
    if (m_isMaster) {
        broadcastToAll(request); // the master's rows wait for the server
        return;
    }
    for (auto it = m_peers.constBegin(); it != m_peers.constEnd(); ++it) {
        if (!it->device.is_master)
            continue;
        // Only the master's "ok" marks the rows: it journals them for the server.
        const QString requestId = request.value(M::REQUEST_ID).toString();
        m_pendingSyncRequests.insert(requestId, {uuids, it.key()});
        sendSyncTo(it.key(), requestId, peerCompactUtf8(request), false);
        return;
    }
    // No master to send to: the rows stay unsent for a later backlog.
}

void WebSocketPeer::sendUnsyncedToPeer(const QString &id)
{
    continueIn(
        this, env->syncModel->unsyncEnities(BacklogRows),
        [this, id](const QList<Sync> &rows) {
            const auto peer = m_peers.constFind(id);
            if (rows.isEmpty() || peer == m_peers.constEnd())
                return;
            VX_DEBUG("[SYNC][WEBSOCKET] op=unsynced_backlog id=" << id << "count=" << rows.size());
            QStringList uuids;
            const QJsonObject request = buildSyncRequest(rows, &uuids);
            const QString requestId = request.value(M::REQUEST_ID).toString();
            if (peer->device.is_master)
                m_pendingSyncRequests.insert(requestId, {uuids, id});
            sendSyncTo(id, requestId, peerCompactUtf8(request), false);
        },
        [](const AppException &) {}); // nothing is sent; the journal reports its own failures
}

void WebSocketPeer::isSynced(QString requestId, bool ok)
{
    if (!ok)
        return;
    const auto awaited = m_pendingSyncRequests.find(requestId);
    if (awaited == m_pendingSyncRequests.end())
        return;
    // An "ok" from a terminal the master relayed to does not count: it
    // journals nothing for the server.
    if (awaited->to != m_respondingId)
        return;
    const QStringList uuids = awaited->uuids;
    m_pendingSyncRequests.erase(awaited);
    if (!m_isMaster)
        env->syncModel->synced(uuids);
}

void WebSocketPeer::clearPendingSyncRequests()
{
    m_pendingSyncRequests.clear();
}

void WebSocketPeer::forgetAwaitedFrom(const QString &id)
{
    m_pendingSyncRequests.removeIf(
        [&id](QHash<QString, AwaitedAck>::iterator awaited) { return awaited->to == id; });
}
