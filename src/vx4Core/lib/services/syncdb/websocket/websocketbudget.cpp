#include "websocketbudget.h"

#include "shared/logging.h"

#include <QWebSocket>

WebSocketBudget::WebSocketBudget(quint64 limitBytes, QObject *parent) : QObject(parent), m_limit(limitBytes)
{
}

void WebSocketBudget::watch(QAbstractSocket *transport, QWebSocket *socket)
{
    Watched &watched = m_watched[transport];
    if (watched.transport != transport) { // new, or a gone one's address reused
        watched = {transport, 0};
        connect(transport, &QIODevice::readyRead, this, [this, transport] { check(transport); });
    }
    if (!socket)
        return;
    // A text frame is held as UTF-16 until its message is whole.
    connect(socket, &QWebSocket::textFrameReceived, this, [this, transport](const QString &frame, bool last) {
        addFrame(transport, frame.size() * qsizetype(sizeof(QChar)), last);
    });
    connect(socket, &QWebSocket::binaryFrameReceived, this,
            [this, transport](const QByteArray &frame, bool last) { addFrame(transport, frame.size(), last); });
}

quint64 WebSocketBudget::held() const
{
    quint64 sum = 0;
    for (const Watched &watched : m_watched) {
        if (watched.transport)
            sum += quint64(qMax<qint64>(0, watched.transport->bytesAvailable())) + watched.unfinished;
    }
    return sum;
}

void WebSocketBudget::addFrame(QAbstractSocket *transport, qsizetype bytes, bool last)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    // The whole message is handed on with its last frame.
    found->unfinished = last ? 0 : found->unfinished + quint64(bytes);
    check(transport);
}

void WebSocketBudget::check(QAbstractSocket *transport)
{
    m_watched.removeIf([](QHash<QAbstractSocket *, Watched>::iterator it) { return it->transport.isNull(); });
    const quint64 sum = held();
    if (sum <= m_limit || !m_watched.contains(transport))
        return;
    VX_WARNING("[SYNC][WEBSOCKET] op=receive status=error reason=over-budget remote="
               << transport->peerAddress().toString() << ":" << transport->peerPort() << " held=" << sum
               << " budget=" << m_limit);
    m_watched.remove(transport);
    // Frees its buffer at once; the WebSocket on it sees the disconnection.
    transport->abort();
}
