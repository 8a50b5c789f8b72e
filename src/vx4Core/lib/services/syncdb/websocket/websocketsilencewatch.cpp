#include "websocketsilencewatch.h"

#include <QWebSocket>

WebSocketSilenceWatch::WebSocketSilenceWatch(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

void WebSocketSilenceWatch::watch(QWebSocket *socket)
{
    if (!m_lastHeard.contains(socket)) {
        connect(socket, &QWebSocket::textFrameReceived, this, [this, socket] { heard(socket); });
        connect(socket, &QWebSocket::binaryFrameReceived, this, [this, socket] { heard(socket); });
        connect(socket, &QWebSocket::pong, this, [this, socket] { heard(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { m_lastHeard.remove(socket); });
    }
    heard(socket);
}

bool WebSocketSilenceWatch::isSilent(QWebSocket *socket) const
{
    const auto found = m_lastHeard.constFind(socket);
    return found != m_lastHeard.constEnd() && m_clock.elapsed() - *found > m_silentMs;
}

void WebSocketSilenceWatch::excuse(QWebSocket *socket)
{
    if (m_lastHeard.contains(socket))
        heard(socket);
}

void WebSocketSilenceWatch::heard(QWebSocket *socket)
{
    m_lastHeard.insert(socket, m_clock.elapsed());
}
