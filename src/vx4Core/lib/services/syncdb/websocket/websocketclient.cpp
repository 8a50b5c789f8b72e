#include "websocketclient.h"

#include "appcore/appenv.h"
#include "models/syncmodel.h"
#include "shared/compression/gzip.h"
#include "shared/contextcontinuation.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>

namespace {
using M = WebSocketMessages;

const QString CLIENT_HANDSHAKE = QStringLiteral("handshake");
const QString CLIENT_ROLE = QStringLiteral("role");
const QString CLIENT_ROLE_CLIENT = QStringLiteral("client");
const QString CLIENT_LONG_NAME = QStringLiteral("long_name");
const QString CLIENT_TERMINAL_NAME = QStringLiteral("terminal_name");
}

WebSocketClient::WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent),
      m_handler(env, logic),
      m_messages(env),
      m_socket(QString(), QWebSocketProtocol::Version13)
{
    qRegisterMetaType<QList<Sync>>();

    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(DebounceMs);
    m_heartbeatTimer.setInterval(HeartbeatMs);
    m_connectionTimer.setSingleShot(true);
    m_connectionTimer.setInterval(ConnectionTimeoutMs);

    connect(&m_debounceTimer, &QTimer::timeout, this, &WebSocketClient::debouncePublish);
    // Flows journal on pool threads: the rows arrive here queued.
    connect(env->syncModel.get(), &SyncModel::inserted, this, &WebSocketClient::publish);

    connect(&m_handler, &WebSocketIOHandler::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(&m_handler, &WebSocketIOHandler::syncFinished, this, &ISyncDBService::syncFinished);
    connect(&m_handler, &WebSocketIOHandler::tableSynced, this, &ISyncDBService::tableSynced);
    connect(&m_handler, &WebSocketIOHandler::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(&m_handler, &WebSocketIOHandler::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(&m_handler, &WebSocketIOHandler::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(&m_handler, &WebSocketIOHandler::flowResult, this, &ILocalSyncDbService::flowResult);
    connect(&m_handler, &WebSocketIOHandler::runFlow, this, &ILocalSyncDbService::runFlow);
    connect(&m_handler, &WebSocketIOHandler::sendJson, this, &WebSocketClient::sendMessage);
    connect(&m_handler, &WebSocketIOHandler::sendText, this, [this](const QByteArray &utf8) {
        if (isConnect())
            m_socket.sendTextMessage(QString::fromUtf8(utf8));
    });
    connect(&m_handler, &WebSocketIOHandler::responseReceived, this, &WebSocketClient::isSynced);
    connect(&m_handler, &WebSocketIOHandler::initDbResponse, this, &WebSocketClient::syncNotSyncking);

    // A message may hold what a binary one may inflate to, and no more: a
    // larger one closes the connection (and the client connects again).
    m_socket.setMaxAllowedIncomingFrameSize(MaxInflatedBytes);
    m_socket.setMaxAllowedIncomingMessageSize(MaxInflatedBytes);
    connect(&m_socket, &QWebSocket::textMessageReceived, &m_handler, &WebSocketIOHandler::handleIncoming);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &WebSocketClient::onBinaryMessageReceived);
    connect(&m_socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketClient::onSocketError);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &WebSocketClient::heartbeatTimeout);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketClient::tryConnect);
    connect(&m_connectionTimer, &QTimer::timeout, this, &WebSocketClient::onConnectionTimeout);
}

WebSocketClient::~WebSocketClient()
{
    stop();
    // The socket goes before the base class: nothing it reports may reach
    // this half-destroyed object.
    disconnect(&m_socket, nullptr, this, nullptr);
    disconnect(&m_socket, nullptr, &m_handler, nullptr);
}

bool WebSocketClient::isConnect() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void WebSocketClient::run()
{
    if (isConnect())
        return;
    // A stop while disconnected is over: the next disconnection is a real one.
    m_stopping = false;
    m_handler.giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
    m_connectionTimer.start();
    tryConnect();
}

void WebSocketClient::tryConnect()
{
    VX_DEBUG("[SYNCDB] op=tryConnect status=start");
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState
        || state == QAbstractSocket::ClosingState)
        return;
    const WaiterConfig config = env->waiterConfig.get();
    if (config.host_ip.isEmpty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(config.host_ip);
    url.setPort(config.port);
    m_socket.open(url);
}

void WebSocketClient::onConnected()
{
    m_heartbeatTimer.start();
    m_reconnectTimer.stop();
    m_connectionTimer.stop();
    VX_DEBUG("[SYNCDB] op=connect status=ok");
    sendHandshake();
    emit connectedChanged();
}

void WebSocketClient::sendHandshake()
{
    const QJsonObject handshake{
        {M::TYPE, CLIENT_HANDSHAKE},
        {M::FROM, m_messages.identity()},
        {CLIENT_ROLE, CLIENT_ROLE_CLIENT},
        {CLIENT_LONG_NAME, env->longAppName.get()},
        {CLIENT_TERMINAL_NAME, env->terminalConfig.get().name},
    };
    sendMessage(handshake, QString());
}

void WebSocketClient::onSocketError(QAbstractSocket::SocketError error)
{
    const QString text = m_socket.errorString();
    VX_CRITICAL("[SYNCDB] op=connect status=error socket-error=" << error << " msg=" << text);
    emit connectionError(text, QString());
}

void WebSocketClient::onConnectionTimeout()
{
    if (isConnect())
        return;
    VX_CRITICAL("[SYNCDB] op=connect status=error reason=timeout");
    m_socket.abort();
    const WaiterConfig config = env->waiterConfig.get();
    emit connectionError(
        QCoreApplication::translate("WebSocketClient", "Превышено время ожидание подключения к:"),
        QStringLiteral("%1:%2").arg(config.host_ip).arg(config.port));
}

void WebSocketClient::onDisconnected()
{
    if (m_stopping) {
        m_stopping = false;
        clearPendingSyncRequests(); // as below: no answer comes on a closed link
        return;
    }
    if (m_socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        VX_WARNING("[SYNCDB] op=receive status=error reason=message-too-large");
    m_heartbeatTimer.stop();
    m_reconnectTimer.stop();
    m_reconnectTimer.start(m_reconnectMs);
    // Acknowledgements of this connection will not come: the rows stay
    // unsent and go with the next backlog.
    clearPendingSyncRequests();
    VX_DEBUG("[SYNCDB] op=disconnect status=ok");
    emit connectedChanged();
}

void WebSocketClient::sendMessage(const QJsonObject &object, const QString &to)
{
    Q_UNUSED(to);
    if (!isConnect())
        return;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    m_socket.flush();
}

void WebSocketClient::onBinaryMessageReceived(QByteArray data)
{
    bool exceeded = false;
    const QByteArray text = gzipDecompress(data, MaxInflatedBytes, &exceeded);
    if (exceeded) {
        VX_WARNING("[SYNCDB] op=receive status=error reason=too-large compressed=" << data.size());
        return;
    }
    if (text.isEmpty())
        return;
    m_handler.handleIncoming(QString::fromUtf8(text));
}

void WebSocketClient::publish(QList<Sync> syncs)
{
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pendingSyncs.append(syncs);
    }
    m_debounceTimer.start();
}

void WebSocketClient::debouncePublish()
{
    QList<Sync> rows;
    {
        QMutexLocker lock(&m_pendingMutex);
        rows.swap(m_pendingSyncs);
    }
    sendBatch(rows);
}

void WebSocketClient::sendBatch(const QList<Sync> &rows)
{
    // A batch that cannot leave is not awaited: its rows stay unsent in the
    // journal and go with the next backlog.
    if (!isConnect())
        return;
    QStringList uuids;
    const QJsonObject request = m_messages.sync(M::syncData(rows, &uuids));
    m_pendingSyncRequests.insert(request.value(M::REQUEST_ID).toString(), uuids);
    sendMessage(request, QString());
}

void WebSocketClient::isSynced(QString requestId, bool ok)
{
    if (!ok)
        return;
    const auto awaited = m_pendingSyncRequests.find(requestId);
    if (awaited == m_pendingSyncRequests.end())
        return;
    const QStringList uuids = awaited.value();
    m_pendingSyncRequests.erase(awaited);
    env->syncModel->synced(uuids);
}

void WebSocketClient::clearPendingSyncRequests()
{
    m_pendingSyncRequests.clear();
}

void WebSocketClient::syncNotSyncking()
{
    continueIn(
        this, env->syncModel->unsyncEnities(BacklogRows),
        [this](const QList<Sync> &rows) { sendBatch(rows); },
        [](const AppException &) {}); // the journal reports its own failures
}

void WebSocketClient::heartbeatTimeout()
{
    if (isConnect())
        sendMessage(m_messages.heartbeat(), QString());
}

QString WebSocketClient::requestRunFlow(const QString &flowName, const QJsonObject &args)
{
    if (!isConnect())
        return QString();
    const QJsonObject request = m_messages.runFlow(flowName, args);
    sendMessage(request, QString());
    return request.value(M::REQUEST_ID).toString();
}

void WebSocketClient::requestInitDb()
{
    // Through the handler, so that it accepts the answer.
    sendMessage(m_handler.initDbRequest(), QString());
}

void WebSocketClient::stop()
{
    m_stopping = true;
    // As the peer mesh: what is received and not stored yet gives up then.
    m_handler.giveUpAt(QDeadlineTimer(EntitiesUpdater::StopDeadlineMs));
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}
