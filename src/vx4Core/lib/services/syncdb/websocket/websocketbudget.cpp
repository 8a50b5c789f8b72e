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
    m_drainTimer.setInterval(DrainCheckMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &WebSocketBudget::checkDrained);
}

void WebSocketBudget::watch(QAbstractSocket *transport, QWebSocket *socket)
{
    Watched &watched = m_watched[transport];
    if (watched.transport != transport) { // new, or a gone one's address reused
        watched = Watched();
        watched.transport = transport;
        connect(transport, &QIODevice::readyRead, this, &WebSocketBudget::enforce);
        connect(transport, &QAbstractSocket::disconnected, this, [this, transport] { forget(transport); });
        connect(transport, &QIODevice::bytesWritten, this,
                [this, transport](qint64 bytes) { written(transport, bytes); });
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
    if (found == m_watched.end()
        || (found->transport && found->transport->state() != QAbstractSocket::UnconnectedState))
        return;
    settleOwed(*found);
    m_watched.erase(found);
}

quint64 WebSocketBudget::heldBy(const Watched &watched)
{
    if (!watched.transport)
        return 0;
    const quint64 unsent = quint64(qMax<qint64>(0, watched.transport->bytesToWrite()));
    return quint64(qMax<qint64>(0, watched.transport->bytesAvailable())) + unsent
        - qMin(unsent, watched.owedToOthers) + watched.caused + watched.unfinished;
}

quint64 WebSocketBudget::heldBy(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return heldBy(watched);
    }
    return 0;
}

qint64 WebSocketBudget::unsent(const QWebSocket *socket) const
{
    const QAbstractSocket *transport = transportOf(socket);
    return transport ? transport->bytesToWrite() : 0;
}

void WebSocketBudget::setExempt(QWebSocket *socket, bool exempt)
{
    for (Watched &watched : m_watched) {
        if (watched.socket == socket)
            watched.exempt = exempt;
    }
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

void WebSocketBudget::sent(QWebSocket *socket, qint64 before, QWebSocket *causedBy)
{
    QAbstractSocket *transport = transportOf(socket);
    const auto found = m_watched.find(transport);
    if (!transport || found == m_watched.end())
        return;
    const quint64 added = quint64(qMax<qint64>(0, transport->bytesToWrite() - before));
    QAbstractSocket *owner = causedBy && causedBy != socket ? transportOf(causedBy) : nullptr;
    const auto cause = owner ? m_watched.find(owner) : m_watched.end();
    if (cause != m_watched.end() && added > 0) {
        cause->caused += added;
        found->owedToOthers += added;
        found->owed.append({added, owner});
    } else if (added > 0) {
        if (!found->owed.isEmpty() && !found->owed.last().owner)
            found->owed.last().bytes += added;
        else
            found->owed.append({added, nullptr});
    }
    // Judged once it had the chance to take what it was sent.
    if (quint64(transport->bytesToWrite()) > m_unsentCap && !m_drainTimer.isActive())
        m_drainTimer.start();
    enforce();
}

void WebSocketBudget::written(QAbstractSocket *transport, qint64 bytes)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    found->written += quint64(qMax<qint64>(0, bytes));
    quint64 left = quint64(qMax<qint64>(0, bytes));
    while (left > 0 && !found->owed.isEmpty()) {
        Owed &first = found->owed.first();
        const quint64 taken = qMin(left, first.bytes);
        first.bytes -= taken;
        left -= taken;
        if (first.owner) {
            found->owedToOthers -= qMin(found->owedToOthers, taken);
            const auto owner = m_watched.find(first.owner);
            if (owner != m_watched.end())
                owner->caused -= qMin(owner->caused, taken);
        }
        if (first.bytes == 0)
            found->owed.removeFirst();
    }
}

void WebSocketBudget::settleOwed(Watched &watched)
{
    for (const Owed &owed : std::as_const(watched.owed)) {
        if (!owed.owner)
            continue;
        const auto owner = m_watched.find(owed.owner);
        if (owner != m_watched.end())
            owner->caused -= qMin(owner->caused, owed.bytes);
    }
    watched.owed.clear();
    watched.owedToOthers = 0;
}

void WebSocketBudget::checkDrained()
{
    bool anyOver = false;
    QList<Watched> stopped;
    for (Watched &watched : m_watched) {
        if (!watched.transport)
            continue;
        const quint64 unsent = quint64(qMax<qint64>(0, watched.transport->bytesToWrite()));
        const bool over = unsent > m_unsentCap;
        // Over its cap since the last check and nothing taken meanwhile: a
        // reader that stopped reading, not one still catching up.
        if (over && watched.overCap && watched.written == 0) {
            VX_WARNING("[SYNC][WEBSOCKET] op=send status=error reason=unsent-over-cap remote="
                       << budgetRemoteOf(watched.transport) << " unsent=" << unsent << " cap=" << m_unsentCap);
            stopped.append(watched);
            continue;
        }
        watched.overCap = over;
        watched.written = 0;
        anyOver = anyOver || over;
    }
    for (const Watched &watched : std::as_const(stopped))
        abortLater(watched);
    if (!anyOver)
        m_drainTimer.stop();
}

void WebSocketBudget::forget(QAbstractSocket *transport)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    settleOwed(*found);
    m_watched.erase(found);
}

void WebSocketBudget::enforce()
{
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (!it->transport.isNull()) {
            ++it;
            continue;
        }
        settleOwed(*it);
        it = m_watched.erase(it);
    }
    quint64 sum = held();
    while (sum > m_limit && !m_watched.isEmpty()) {
        auto largest = m_watched.end();
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            if (!it->exempt && (largest == m_watched.end() || heldBy(*it) > heldBy(*largest)))
                largest = it;
        }
        if (largest == m_watched.end())
            return;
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
