#include "websocketbudget.h"

#include "shared/logging.h"

#include <QTimer>
#include <QWebSocket>

namespace {
QString budgetRemoteOf(const QAbstractSocket *transport)
{
    return QStringLiteral("%1:%2").arg(transport->peerAddress().toString()).arg(transport->peerPort());
}
}

WebSocketBudget::WebSocketBudget(quint64 limitBytes, quint64 unsentCapBytes, QObject *parent)
    : QObject(parent), m_limit(limitBytes), m_unsentCap(unsentCapBytes)
{
}

void WebSocketBudget::watch(QAbstractSocket *transport, QWebSocket *socket)
{
    Watched &watched = m_watched[transport];
    if (watched.transport != transport) { // new, or a gone one's address reused
        watched = {transport, nullptr, 0};
        connect(transport, &QIODevice::readyRead, this, &WebSocketBudget::enforce);
        connect(transport, &QAbstractSocket::disconnected, this, [this, transport] { forget(transport); });
    }
    if (!socket)
        return;
    watched.socket = socket;
    // A text frame is held as UTF-16 until its message is whole.
    connect(socket, &QWebSocket::textFrameReceived, this, [this, transport](const QString &frame, bool last) {
        addFrame(transport, frame.size() * qsizetype(sizeof(QChar)), last);
    });
    connect(socket, &QWebSocket::binaryFrameReceived, this,
            [this, transport](const QByteArray &frame, bool last) { addFrame(transport, frame.size(), last); });
    // Qt drops an unfinished message when it closes a connection (a frame
    // out of order, one too large): its bytes leave the sum then. What the
    // transport still buffers counts until it is gone, so that a closing
    // connection whose remote reads nothing is still the one closed first.
    connect(socket, &QWebSocket::stateChanged, this, [this, transport](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ClosingState) {
            const auto found = m_watched.find(transport);
            if (found != m_watched.end())
                found->unfinished = 0;
        } else if (state == QAbstractSocket::UnconnectedState) {
            forgetIfClosed(transport);
        }
    });
    // A WebSocket may go before its transport: what the transport still
    // holds counts until it is closed or gone.
    connect(socket, &QObject::destroyed, this, [this, transport] { forgetIfClosed(transport); });
}

void WebSocketBudget::forgetIfClosed(QAbstractSocket *transport)
{
    const auto found = m_watched.find(transport);
    if (found != m_watched.end()
        && (!found->transport || found->transport->state() == QAbstractSocket::UnconnectedState))
        m_watched.erase(found);
}

quint64 WebSocketBudget::heldBy(const Watched &watched)
{
    if (!watched.transport)
        return 0;
    return quint64(qMax<qint64>(0, watched.transport->bytesAvailable()))
        + quint64(qMax<qint64>(0, watched.transport->bytesToWrite())) + watched.unfinished;
}

QAbstractSocket *WebSocketBudget::transportOf(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.transport;
    }
    return nullptr;
}

quint64 WebSocketBudget::held() const
{
    quint64 sum = 0;
    for (const Watched &watched : m_watched)
        sum += heldBy(watched);
    return sum;
}

void WebSocketBudget::addFrame(QAbstractSocket *transport, qsizetype bytes, bool last)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    // The whole message is handed on with its last frame.
    found->unfinished = last ? 0 : found->unfinished + quint64(bytes);
    enforce();
}

void WebSocketBudget::sent(QWebSocket *socket)
{
    for (const Watched &watched : std::as_const(m_watched)) {
        if (watched.socket != socket || !watched.transport)
            continue;
        const quint64 unsent = quint64(qMax<qint64>(0, watched.transport->bytesToWrite()));
        if (unsent > m_unsentCap) {
            // A reader that stops reading would otherwise grow the display
            // by every message it is sent.
            VX_WARNING("[SYNC][WEBSOCKET] op=send status=error reason=unsent-over-cap remote="
                       << budgetRemoteOf(watched.transport) << " unsent=" << unsent << " cap=" << m_unsentCap);
            abortLater(watched);
            return;
        }
        break;
    }
    enforce();
}

void WebSocketBudget::forget(QAbstractSocket *transport)
{
    const auto found = m_watched.find(transport);
    if (found != m_watched.end() && found->transport == transport)
        m_watched.erase(found);
}

void WebSocketBudget::enforce()
{
    m_watched.removeIf([](QHash<QAbstractSocket *, Watched>::iterator it) { return it->transport.isNull(); });
    quint64 sum = held();
    while (sum > m_limit && !m_watched.isEmpty()) {
        auto largest = m_watched.begin();
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            if (heldBy(*it) > heldBy(*largest))
                largest = it;
        }
        const quint64 holds = heldBy(*largest);
        if (holds == 0)
            return;
        VX_WARNING("[SYNC][WEBSOCKET] op=hold status=error reason=over-budget remote="
                   << budgetRemoteOf(largest->transport) << " holds=" << holds << " held=" << sum
                   << " budget=" << m_limit);
        abortLater(*largest);
        sum -= qMin(sum, holds);
    }
}

void WebSocketBudget::abortLater(const Watched &watched)
{
    const QPointer<QAbstractSocket> transport = watched.transport;
    const QPointer<QWebSocket> socket = watched.socket;
    forget(transport);
    // Aborting frees the buffers and makes the WebSocket report its
    // disconnection, which its owner handles as any other.
    QTimer::singleShot(0, this, [transport, socket] {
        if (socket)
            socket->abort();
        else if (transport)
            transport->abort();
    });
}
