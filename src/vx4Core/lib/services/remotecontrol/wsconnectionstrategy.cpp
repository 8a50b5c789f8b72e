#include "wsconnectionstrategy.h"

#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

WsConnectionStrategy::WsConnectionStrategy(QObject *parent)
    : IConnectionStrategy(parent),
      m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    limitIncoming(m_socket);
    QObject::connect(m_socket, &QWebSocket::connected, this, &WsConnectionStrategy::onConnected);
    QObject::connect(m_socket, &QWebSocket::disconnected, this,
                     &WsConnectionStrategy::onDisconnected);
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     this, &WsConnectionStrategy::onError);
}

WsConnectionStrategy::~WsConnectionStrategy()
{
    // No signal of a half-destroyed channel.
    m_socket->disconnect(this);
}

void WsConnectionStrategy::setup(const QString &serverUrl, quint16, const QString &token,
                                 const QString &videoUrl, const QString &)
{
    m_serverUrl = serverUrl;
    m_token = token;
    m_videoUrl = videoUrl;
}

void WsConnectionStrategy::connect()
{
    if (m_serverUrl.isEmpty())
        return;
    QNetworkRequest request(QUrl(m_videoUrl + QStringLiteral("/sender")));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    m_socket->open(request);
}

void WsConnectionStrategy::sendImage(const QByteArray &image)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->sendBinaryMessage(image);
    emit imageSent();
}

void WsConnectionStrategy::cleanup()
{
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    m_connected = false;
}

bool WsConnectionStrategy::isConnected() const
{
    return m_connected;
}

void WsConnectionStrategy::onConnected()
{
    m_connected = true;
    emit connected();
}

void WsConnectionStrategy::onDisconnected()
{
    m_connected = false;
    emit disconnected();
}

void WsConnectionStrategy::onError(QAbstractSocket::SocketError)
{
    emit errorOccurred(m_socket->errorString());
}
