#include "websocketlinkcloser.h"

#include "shared/logging.h"

#include <QAbstractSocket>
#include <QTimer>
#include <QWebSocket>

WebSocketLinkCloser::WebSocketLinkCloser(QObject *parent) : QObject(parent)
{
}

void WebSocketLinkCloser::watch(QWebSocket *socket, QAbstractSocket *transport)
{
    if (!m_links.contains(socket))
        connect(socket, &QObject::destroyed, this, [this, socket] { m_links.remove(socket); });
    m_links[socket].transport = transport;
}

void WebSocketLinkCloser::close(QWebSocket *socket)
{
    if (!m_links.contains(socket))
        watch(socket, nullptr);
    Link &link = m_links[socket];
    if (link.closing)
        return;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        release(socket);
        return;
    }
    link.closing = true;
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { release(socket); });
    QTimer::singleShot(m_graceMs, this, [this, guarded = QPointer<QWebSocket>(socket)] {
        if (!guarded || !m_links.contains(guarded))
            return;
        const QPointer<QAbstractSocket> transport = m_links.value(guarded).transport;
        VX_DEBUG("[SYNC][WEBSOCKET] op=close status=aborted reason=close-timeout remote="
                 << QStringLiteral("%1:%2").arg(guarded->peerAddress().toString()).arg(guarded->peerPort())
                 << " unsent=" << (transport ? transport->bytesToWrite() : 0));
        release(guarded);
    });
    socket->close(QWebSocketProtocol::CloseCodeNormal);
}

int WebSocketLinkCloser::closing() const
{
    int count = 0;
    for (const Link &link : m_links)
        count += link.closing ? 1 : 0;
    return count;
}

void WebSocketLinkCloser::release(QWebSocket *socket)
{
    const auto found = m_links.find(socket);
    if (found == m_links.end())
        return;
    const QPointer<QAbstractSocket> transport = found->transport;
    m_links.erase(found);
    disconnect(socket, nullptr, this, nullptr);
    // Aborting frees the write buffer at once; the owner hears nothing of
    // it, as it disconnected the socket before the close.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    if (transport && transport->state() != QAbstractSocket::UnconnectedState)
        transport->abort();
    socket->deleteLater();
    // After the WebSocket, which still writes to it as it goes.
    if (transport && transport->parent() != socket)
        connect(socket, &QObject::destroyed, transport, &QObject::deleteLater);
}
