#include "remotecontrolservice.h"

#include "appcore/appenv.h"
#include "appcore/configs/remotecontrolconfig.h"
#include "services/remotecontrol/eventmanager.h"
#include "services/remotecontrol/fpsrater.h"
#include "services/remotecontrol/udpconnectionstrategy.h"
#include "services/remotecontrol/wsconnectionstrategy.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "shared/logging.h"

#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QWebSocket>

namespace {
constexpr int kRemoteFrameMaxWidth = 1280;

const QString kRemoteTypeUdp = QStringLiteral("udp");
const QString kRemoteTypeWebsocket = QStringLiteral("websocket");

QByteArray remoteBearer(const RemoteControlConfig &config)
{
    return QByteArrayLiteral("Bearer ") + config.apiToken.toLocal8Bit();
}

// A channel URL of the room reply may carry the bearer token only when it
// is a WebSocket URL on the configured server's own host.
bool isRemoteChannelUrlTrusted(const QString &url, const QString &configuredHost)
{
    const QUrl channel(url);
    const QString scheme = channel.scheme().toLower();
    if (!channel.isValid() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
        return false;
    const QString host = QUrl(configuredHost).host();
    return !host.isEmpty() && channel.host().compare(host, Qt::CaseInsensitive) == 0;
}
}

void IConnectionStrategy::limitIncoming(QWebSocket *socket)
{
    socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
}

RemoteControlService::RemoteControlService(AppEnv *env, QObject *parent)
    : IService(parent),
      m_env(env),
      m_eventSocket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)),
      m_eventManager(std::make_unique<EventManager>(QList<int>{int(QEvent::MouseMove)})),
      m_network(std::make_unique<QNetworkAccessManager>()),
      m_fpsRater(std::make_unique<FpsRater>())
{
    IConnectionStrategy::limitIncoming(m_eventSocket);
    connect(m_fpsRater.get(), &FpsRater::sendFrame, this,
            &RemoteControlService::captureAndSendScreen);
    connect(m_eventSocket, &QWebSocket::connected, this, &RemoteControlService::onConnectedEvent);
    connect(m_eventSocket, &QWebSocket::disconnected, this,
            &RemoteControlService::onDisconnectedEvent);
    connect(m_eventSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
            this, &RemoteControlService::onEventError);
    connect(m_eventSocket, &QWebSocket::binaryMessageReceived, this,
            &RemoteControlService::eventRecived);
    connect(m_eventManager.get(), &EventManager::newEvent, this, &RemoteControlService::sendEvent);
    connect(m_eventManager.get(), &EventManager::serverEvent, this,
            &RemoteControlService::serverEvent);
    connect(m_eventManager.get(), &EventManager::remoteMouseMove, this,
            &RemoteControlService::remoteMouseMove);
}

RemoteControlService::~RemoteControlService()
{
    m_eventSocket->disconnect(this);
    if (m_roomReply) {
        m_roomReply->disconnect(this);
        m_roomReply->abort();
    }
    // Waits for a running send job of the channel.
    delete m_strategy;
    m_strategy = nullptr;
}

void RemoteControlService::attachEngine(QQmlApplicationEngine *engine)
{
    if (!engine->rootObjects().isEmpty()) {
        setWindow(engine->rootObjects().constFirst());
        return;
    }
    connect(
        engine, &QQmlApplicationEngine::objectCreated, this,
        [this, engine] {
            if (!engine->rootObjects().isEmpty())
                setWindow(engine->rootObjects().constFirst());
        },
        Qt::SingleShotConnection);
}

void RemoteControlService::setWindow(QObject *root)
{
    m_window = qobject_cast<QQuickWindow *>(root);
    m_eventManager->setWindow(m_window);
}

void RemoteControlService::run() {}

void RemoteControlService::start()
{
    VX_INFO("[REMOTECONTROL] op=start status=begin");
    emit changeStatus(QStringLiteral("start"));
    // Only the latest start may open channels.
    dropRoomRequest();

    const RemoteControlConfig config = m_env->remoteControlConfig.get();
    if (!config.enabled)
        return refuseStart(tr("Удалённое управление выключено"));
    if (config.host.isEmpty() || QUrl(config.host).host().isEmpty())
        return refuseStart(tr("Не задан сервер удалённого управления"));
    if (config.apiToken.isEmpty())
        return refuseStart(tr("Не задан ключ доступа удалённого управления"));

    QNetworkRequest request =
        NetworkRequester::onOrigin(QNetworkRequest(QUrl(config.host + QStringLiteral("/rooms"))));
    request.setRawHeader("Authorization", remoteBearer(config));
    // A server that never answers ends in "error_start" like one that fails.
    request.setTransferTimeout(m_roomTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_typeConnection = config.type_connection;
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("type_connection"), m_typeConnection}})
            .toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_network->post(request, body);
    // Read as it arrives and bounded, like every reply.
    ReplyBody::attach(reply, maxRoomReplyBytes);
    m_roomReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onRoomReply(reply); });
}

void RemoteControlService::setRoomTimeout(int milliseconds)
{
    m_roomTimeoutMs = milliseconds;
}

void RemoteControlService::dropRoomRequest()
{
    if (!m_roomReply)
        return;
    QNetworkReply *reply = m_roomReply;
    m_roomReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void RemoteControlService::refuseStart(const QString &text)
{
    VX_CRITICAL("[REMOTECONTROL] op=start status=error msg=" << text);
    emit changeStatus(QStringLiteral("error_start"), text);
}

void RemoteControlService::onRoomReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_roomReply == reply)
        m_roomReply = nullptr;
    const QByteArray body = ReplyBody::bodyOf(reply);
    const ReplyBody *reader = reply->findChild<ReplyBody *>();
    if (reader && reader->exceeded())
        return refuseStart(tr("Ответ сервера удалённого управления слишком велик"));
    if (reply->error() != QNetworkReply::NoError) {
        VX_CRITICAL("[REMOTECONTROL] op=start status=error http-error=" << reply->error()
                                                                         << " msg="
                                                                         << reply->errorString());
        emit changeStatus(QStringLiteral("error_start"), reply->errorString());
        return;
    }

    const QJsonObject room = QJsonDocument::fromJson(body).object();
    const QString eventsUrl = room.value(QLatin1String("ws_events")).toString();
    const QString videoUrl = room.value(QLatin1String("ws_video")).toString();
    const RemoteControlConfig config = m_env->remoteControlConfig.get();
    if (!isRemoteChannelUrlTrusted(eventsUrl, config.host)
        || (m_typeConnection == kRemoteTypeWebsocket
            && !isRemoteChannelUrlTrusted(videoUrl, config.host)))
        return refuseStart(tr("Сервер удалённого управления выдал недопустимый адрес канала"));

    m_videoUrl = videoUrl;
    m_roomCode = room.value(QLatin1String("code")).toString();

    if (m_eventSocket->state() != QAbstractSocket::UnconnectedState)
        m_eventSocket->abort();
    QNetworkRequest request(QUrl(eventsUrl + QStringLiteral("/sender")));
    request.setRawHeader("Authorization", remoteBearer(config));
    m_eventSocket->open(request);

    createVideoStrategy();

    m_receiverConnected = false;
    emit changeStatus(QStringLiteral("wait_connect_receiver"), m_roomCode);
}

void RemoteControlService::createVideoStrategy()
{
    if (m_strategy)
        destroyStrategy();
    const RemoteControlConfig config = m_env->remoteControlConfig.get();
    if (m_typeConnection == kRemoteTypeUdp)
        m_strategy = new UdpConnectionStrategy(this);
    else if (m_typeConnection == kRemoteTypeWebsocket)
        m_strategy = new WsConnectionStrategy(this);
    else
        return;
    connect(m_strategy, &IConnectionStrategy::imageSent, m_fpsRater.get(),
            &FpsRater::onBytesWritten);
    m_strategy->setup(config.host, quint16(config.udp_port), config.apiToken, m_videoUrl,
                      m_roomCode);
    connect(m_strategy, &IConnectionStrategy::connected, this,
            &RemoteControlService::onConnectedVideo);
    connect(m_strategy, &IConnectionStrategy::disconnected, this,
            &RemoteControlService::onDisconnectedVideo);
    connect(m_strategy, &IConnectionStrategy::errorOccurred, this,
            &RemoteControlService::onConnectionVideoError);
    connect(m_strategy, &IConnectionStrategy::firstReceiverConnected, this,
            &RemoteControlService::onReceiverVideoConnected);
    m_strategy->connect();
}

void RemoteControlService::destroyStrategy()
{
    IConnectionStrategy *strategy = m_strategy;
    m_strategy = nullptr;
    // cleanup() waits for a running send job before the channel goes.
    strategy->cleanup();
    strategy->disconnect(this);
    delete strategy;
}

void RemoteControlService::stop()
{
    VX_INFO("[REMOTECONTROL] op=stop status=begin");
    emit changeStatus(QStringLiteral("stop"));
    dropRoomRequest();
    m_fpsRater->stop();
    m_eventSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    if (m_strategy)
        destroyStrategy();
}

void RemoteControlService::captureAndSendScreen(int quality)
{
    if (!m_window || !m_strategy)
        return;
    QImage image = m_window->grabWindow();
    if (image.width() > kRemoteFrameMaxWidth)
        image = image.scaledToWidth(kRemoteFrameMaxWidth, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A grab or encode that failed is no frame: nothing is sent, so the
    // channel neither numbers it nor reports it handed over.
    if (image.isNull() || !image.save(&buffer, "JPEG", quality) || bytes.isEmpty()) {
        VX_DEBUG("[REMOTECONTROL] op=captureFrame status=error");
        return;
    }
    m_strategy->sendImage(bytes);
}

void RemoteControlService::eventRecived(QByteArray message)
{
    m_eventManager->processEvent(QJsonDocument::fromJson(message).object());
}

void RemoteControlService::sendEvent(QEvent *event)
{
    if (!m_window || !m_eventSocket->isValid())
        return;
    const QJsonObject json = EventFactory::toJson(event, m_window->size());
    m_eventSocket->sendBinaryMessage(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

void RemoteControlService::serverEvent(EventFactory::EventSource e)
{
    const bool websocket = m_typeConnection == kRemoteTypeWebsocket;
    switch (e) {
    case EventFactory::VideoReceiverConnected:
        if (websocket)
            emit changeStatus(QStringLiteral("video_receiver_connected"));
        break;
    case EventFactory::VideoReceiverDisconnected:
    case EventFactory::VideoReceiverClosed:
        if (websocket)
            emit changeStatus(QStringLiteral("video_receiver_disconnected"));
        break;
    case EventFactory::EventReceiverConnected:
        emit changeStatus(QStringLiteral("event_receiver_connected"));
        break;
    case EventFactory::EventReceiverDisconnected:
        emit changeStatus(QStringLiteral("event_receiver_disconnected"));
        break;
    default:
        break;
    }
}

void RemoteControlService::onConnectedEvent()
{
    m_isConnected = true;
    emit isConnectedChanged();
    emit changeStatus(QStringLiteral("event_connected"));
}

void RemoteControlService::onDisconnectedEvent()
{
    m_isConnected = false;
    emit isConnectedChanged();
    emit changeStatus(QStringLiteral("event_disconnected"));
    VX_DEBUG("[REMOTECONTROL] op=disconnectEvent status=ok");
}

void RemoteControlService::onEventError(QAbstractSocket::SocketError error)
{
    m_fpsRater->stop();
    if (m_eventSocket->isValid())
        m_eventSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    VX_DEBUG("[REMOTECONTROL] op=eventSocket status=error socket-error=" << error);
}

void RemoteControlService::onConnectedVideo()
{
    m_fpsRater->start();
    VX_DEBUG("[REMOTECONTROL] op=connectVideo status=ok");
    emit changeStatus(QStringLiteral("video_connected"));
}

void RemoteControlService::onDisconnectedVideo()
{
    VX_DEBUG("[REMOTECONTROL] op=disconnectVideo status=ok");
    emit changeStatus(QStringLiteral("video_disconnected"));
}

void RemoteControlService::onConnectionVideoError(QString error)
{
    VX_CRITICAL("[REMOTECONTROL] op=connectVideo status=error type=" << m_typeConnection
                                                                     << " msg=" << error);
}

void RemoteControlService::onReceiverVideoConnected()
{
    if (m_receiverConnected)
        return;
    m_receiverConnected = true;
    emit changeStatus(QStringLiteral("video_receiver_connected"));
}
