#include "websocketsizerefusals.h"

#include <QWebSocket>

WebSocketSizeRefusals::WebSocketSizeRefusals(QObject *parent) : QObject(parent)
{
}

void WebSocketSizeRefusals::watch(QWebSocket *socket, QAbstractSocket *transport)
{
    if (m_watched.contains(socket))
        return;
    m_watched.insert(socket, {transport, false, false});
    const auto frame = [this, socket](bool last) {
        const auto found = m_watched.find(socket);
        if (found != m_watched.end())
            found->midMessage = !last;
    };
    connect(socket, &QWebSocket::textFrameReceived, this, [frame](const QString &, bool last) { frame(last); });
    connect(socket, &QWebSocket::binaryFrameReceived, this,
            [frame](const QByteArray &, bool last) { frame(last); });
    // Emitted as the close frame goes out, whoever started the close; the
    // transport is still open then.
    connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
        const auto found = m_watched.find(socket);
        if (found == m_watched.end() || socket->closeCode() != QWebSocketProtocol::CloseCodeTooMuchData)
            return;
        const bool unread = found->transport && found->transport->bytesAvailable() > 0;
        found->refused = found->midMessage || unread;
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_watched.remove(socket); });
}

bool WebSocketSizeRefusals::refusedTooLarge(const QWebSocket *socket) const
{
    return m_watched.value(socket).refused;
}
