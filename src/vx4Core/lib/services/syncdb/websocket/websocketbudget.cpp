#include "websocketbudget.h"

#include "shared/logging.h"

#include <QTimer>
#include <QWebSocket>
#include <algorithm>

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
    m_pauseTimer.setInterval(1000);
    connect(&m_pauseTimer, &QTimer::timeout, this, &WebSocketBudget::checkPaused);
    m_clock.start();
}

void WebSocketBudget::watch(QAbstractSocket *transport, QWebSocket *socket)
{
    Watched &watched = m_watched[transport];
    if (watched.transport != transport) { // new, or a gone one's address reused
        watched = Watched();
        watched.transport = transport;
        watched.heardAt = m_clock.elapsed();
        // Before the WebSocket on it takes the bytes in: a pause stops the
        // reading right after what was read now.
        connect(transport, &QIODevice::readyRead, this, [this, transport] {
            const auto found = m_watched.find(transport);
            if (found != m_watched.end() && !m_nudging)
                found->heardAt = m_clock.elapsed();
            enforce();
        });
        connect(transport, &QAbstractSocket::disconnected, this, [this, transport] { forget(transport); });
        connect(transport, &QIODevice::bytesWritten, this,
                [this, transport](qint64 bytes) { written(transport, bytes); });
    }
    if (!socket)
        return;
    watched.socket = socket;
    // Queued: after the WebSocket's own reading of what came.
    connect(transport, &QIODevice::readyRead, this, [this, transport] { widenForFrame(transport); },
            Qt::QueuedConnection);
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
    return incomingOf(watched) + outgoingOf(watched);
}

quint64 WebSocketBudget::incomingOf(const Watched &watched)
{
    if (!watched.transport)
        return 0;
    return quint64(qMax<qint64>(0, watched.transport->bytesAvailable())) + watched.unfinished;
}

quint64 WebSocketBudget::outgoingOf(const Watched &watched)
{
    if (!watched.transport)
        return 0;
    const quint64 unsent = quint64(qMax<qint64>(0, watched.transport->bytesToWrite()));
    return unsent - qMin(unsent, watched.owedToOthers) + watched.preparingOwn + watched.caused;
}

quint64 WebSocketBudget::heldBy(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return heldBy(watched);
    }
    return 0;
}

quint64 WebSocketBudget::causedBy(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.transport ? watched.caused : 0;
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
        if (watched.socket != socket || watched.exempt == exempt)
            continue;
        watched.exempt = exempt;
        if (exempt) {
            watched.paused = false;
            applyCap(watched, "");
        }
    }
}

bool WebSocketBudget::isReceiving(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.capped
                || (incomingOf(watched) > 0 && m_clock.elapsed() - watched.heardAt <= m_stallMs);
    }
    return false;
}

void WebSocketBudget::setFirstInLine(QWebSocket *socket, bool first)
{
    for (Watched &watched : m_watched) {
        if (watched.socket == socket)
            watched.firstInLine = first;
    }
}

void WebSocketBudget::holdBack(QWebSocket *socket, bool held, Hold why)
{
    bool released = false;
    for (Watched &watched : m_watched) {
        const quint8 reasons = held ? quint8(watched.heldBack | why) : quint8(watched.heldBack & ~why);
        if (watched.socket != socket || watched.heldBack == reasons)
            continue;
        watched.heldBack = reasons;
        applyCap(watched, why == NotStored ? "not-stored" : "too-many-waiting");
        released = reasons == 0;
    }
    // Back in the line, paused or not as the sum asks.
    if (released)
        enforce();
}

void WebSocketBudget::setPatient(QWebSocket *socket, bool patient)
{
    for (Watched &watched : m_watched) {
        if (watched.socket == socket)
            watched.patient = patient;
    }
}

void WebSocketBudget::setReadAhead(QWebSocket *socket, qint64 bytes)
{
    for (Watched &watched : m_watched) {
        if (watched.socket != socket || watched.readAhead == bytes)
            continue;
        watched.readAhead = bytes;
        if (!watched.capped)
            applyReadBuffer(watched);
    }
}

void WebSocketBudget::applyReadBuffer(Watched &watched)
{
    if (!watched.transport)
        return;
    const qint64 buffered = watched.transport->bytesAvailable();
    if (watched.readAhead != 0 && buffered >= readBufferOf(watched))
        watched.frameRoom = 2 * buffered;
    watched.transport->setReadBufferSize(readBufferOf(watched));
}

qint64 WebSocketBudget::readBufferOf(const Watched &watched)
{
    return watched.readAhead == 0 ? 0 : qMax(watched.readAhead, watched.frameRoom);
}

void WebSocketBudget::widenForFrame(QAbstractSocket *transport)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport || found->capped || found->readAhead == 0)
        return;
    const qint64 buffer = transport->readBufferSize();
    if (buffer == 0 || transport->bytesAvailable() < buffer)
        return;
    found->frameRoom = 2 * buffer;
    applyReadBuffer(*found);
}

qint64 WebSocketBudget::heardAt(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.heardAt;
    }
    return -1;
}

quint64 WebSocketBudget::queuedEver(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.queuedEver;
    }
    return 0;
}

quint64 WebSocketBudget::takenEver(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.takenEver;
    }
    return 0;
}

bool WebSocketBudget::hasUnsent(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return !watched.preparing.isEmpty() || (watched.transport && watched.transport->bytesToWrite() > 0);
    }
    return false;
}

bool WebSocketBudget::isPaused(const QWebSocket *socket) const
{
    for (const Watched &watched : m_watched) {
        if (watched.socket == socket)
            return watched.capped;
    }
    return false;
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

quint64 WebSocketBudget::queuedToSend() const
{
    quint64 sum = 0;
    for (const Watched &watched : m_watched)
        sum += outgoingOf(watched);
    return sum;
}

void WebSocketBudget::addFrame(QAbstractSocket *transport, qsizetype bytes, bool last)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    // The whole message is handed on with its last frame; a message
    // behind it takes its turn after those begun meanwhile.
    found->unfinished = last ? 0 : found->unfinished + quint64(bytes);
    found->heardAt = m_clock.elapsed();
    // A frame came whole: the next one gets the read-ahead again.
    if (found->frameRoom != 0) {
        found->frameRoom = 0;
        if (!found->capped)
            applyReadBuffer(*found);
    }
    if (!last) {
        enforce();
        return;
    }
    found->arrival = 0;
    // The message is handed on right after its last frame, and what it
    // holds then is counted where it waits (setWaiting): only then is there
    // room or not.
    QMetaObject::invokeMethod(this, [this] { enforce(); }, Qt::QueuedConnection);
}

void WebSocketBudget::sent(QWebSocket *socket, qint64 before, QWebSocket *causedBy, quint64 share)
{
    QAbstractSocket *transport = transportOf(socket);
    const auto found = m_watched.find(transport);
    if (!transport || found == m_watched.end())
        return;
    const quint64 added = quint64(qMax<qint64>(0, transport->bytesToWrite() - before));
    found->queuedEver += added;
    QAbstractSocket *owner = causedBy && causedBy != socket ? transportOf(causedBy) : nullptr;
    const auto cause = owner ? m_watched.find(owner) : m_watched.end();
    if (cause != m_watched.end() && added > 0) {
        if (share)
            holdShare(share, owner, added);
        else
            cause->caused += added;
        found->owedToOthers += added;
        found->owed.append({added, owner, share});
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

quint64 WebSocketBudget::preparing(QWebSocket *socket, quint64 bytes, QWebSocket *causedBy, quint64 share)
{
    QAbstractSocket *transport = transportOf(socket);
    const auto found = m_watched.find(transport);
    if (!transport || found == m_watched.end())
        return 0;
    QAbstractSocket *owner = causedBy && causedBy != socket ? transportOf(causedBy) : nullptr;
    const auto cause = owner ? m_watched.find(owner) : m_watched.end();
    if (cause == m_watched.end())
        owner = nullptr;
    if (!owner)
        share = 0;
    const quint64 mark = ++m_marks;
    found->preparing.append({mark, bytes, owner, share});
    if (share)
        holdShare(share, owner, bytes);
    else if (owner)
        cause->caused += bytes;
    else
        found->preparingOwn += bytes;
    enforce();
    return mark;
}

void WebSocketBudget::prepared(quint64 mark)
{
    for (Watched &watched : m_watched) {
        for (qsizetype i = 0; i < watched.preparing.size(); ++i) {
            const Preparing done = watched.preparing.at(i);
            if (done.mark != mark)
                continue;
            watched.preparing.removeAt(i);
            if (done.share)
                releaseShare(done.share);
            else if (done.owner)
                uncause(done.owner, done.bytes);
            else
                watched.preparingOwn -= qMin(watched.preparingOwn, done.bytes);
            return;
        }
    }
}

void WebSocketBudget::written(QAbstractSocket *transport, qint64 bytes)
{
    const auto found = m_watched.find(transport);
    if (found == m_watched.end() || found->transport != transport)
        return;
    found->written += quint64(qMax<qint64>(0, bytes));
    found->takenEver += quint64(qMax<qint64>(0, bytes));
    quint64 left = quint64(qMax<qint64>(0, bytes));
    while (left > 0 && !found->owed.isEmpty()) {
        Owed &first = found->owed.first();
        const quint64 taken = qMin(left, first.bytes);
        first.bytes -= taken;
        left -= taken;
        if (first.owner) {
            found->owedToOthers -= qMin(found->owedToOthers, taken);
            // A shared text is memory until the last one took it whole.
            if (!first.share)
                uncause(first.owner, taken);
        }
        if (first.bytes > 0)
            continue;
        if (first.share)
            releaseShare(first.share);
        found->owed.removeFirst();
    }
}

void WebSocketBudget::uncause(QAbstractSocket *owner, quint64 bytes)
{
    const auto found = owner ? m_watched.find(owner) : m_watched.end();
    if (found != m_watched.end())
        found->caused -= qMin(found->caused, bytes);
}

void WebSocketBudget::holdShare(quint64 share, QAbstractSocket *owner, quint64 bytes)
{
    Share &held = m_shares[share];
    if (held.holders == 0)
        held.owner = owner;
    ++held.holders;
    if (bytes <= held.bytes)
        return;
    const auto cause = m_watched.find(held.owner);
    if (cause != m_watched.end())
        cause->caused += bytes - held.bytes;
    held.bytes = bytes;
}

void WebSocketBudget::releaseShare(quint64 share)
{
    const auto held = m_shares.find(share);
    if (held == m_shares.end() || --held->holders > 0)
        return;
    uncause(held->owner, held->bytes);
    m_shares.erase(held);
}

void WebSocketBudget::settleOwed(Watched &watched)
{
    for (const Owed &owed : std::as_const(watched.owed)) {
        if (owed.share)
            releaseShare(owed.share);
        else
            uncause(owed.owner, owed.bytes);
    }
    watched.owed.clear();
    watched.owedToOthers = 0;
    for (const Preparing &preparing : std::as_const(watched.preparing)) {
        if (preparing.share)
            releaseShare(preparing.share);
        else
            uncause(preparing.owner, preparing.bytes);
    }
    watched.preparing.clear();
    watched.preparingOwn = 0;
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
        if (over && watched.overCap && watched.written == 0 && !watched.patient) {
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

void WebSocketBudget::setWaiting(quint64 bytes)
{
    if (bytes == m_waiting)
        return;
    m_waiting = bytes;
    enforce();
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
    const quint64 sum = held() + m_waiting;
    QList<Watched *> order = arriving();
    // One message always reads, whatever the sum: it ends, and its bytes
    // leave the sum; the others wait for room in their turn. Not while
    // messages that arrived whole wait to be read and the sum is over: they
    // leave it by themselves, and one completing meanwhile would pile its
    // memory on theirs. That is the
    // oldest of those reading now when it began before the first paused one
    // in line (nothing stops a message in its middle for a later one), else
    // the first in line (a connection that sends one message after another
    // does not keep the others waiting).
    const auto reading = std::min_element(order.begin(), order.end(), [](const Watched *a, const Watched *b) {
        return a->paused != b->paused ? !a->paused : a->arrival < b->arrival;
    });
    const auto firstPaused = std::find_if(order.begin(), order.end(), [](const Watched *w) { return w->paused; });
    if (reading != order.end() && !(*reading)->paused
        && (firstPaused == order.end() || (*reading)->arrival < (*firstPaused)->arrival))
        std::rotate(order.begin(), reading, reading + 1);
    if (!order.isEmpty() && !m_pauseTimer.isActive()) {
        m_pauseTimer.start();
        m_lastPauseCheck = m_clock.elapsed();
    }
    bool resumedOne = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        Watched &watched = *order.at(i);
        const bool pause = (i > 0 || m_waiting > 0) && (sum > m_limit || (watched.paused && resumedOne));
        if (watched.paused == pause)
            continue;
        if (pause) {
            VX_INFO("[SYNC][WEBSOCKET] op=hold status=paused reason=over-budget remote="
                    << budgetRemoteOf(watched.transport) << " holds=" << heldBy(watched) << " held=" << sum - m_waiting
                    << " waiting=" << m_waiting << " budget=" << m_limit);
        } else {
            // One at a time: the next once this one's bytes are counted.
            resumedOne = true;
        }
        watched.paused = pause;
        applyCap(watched, "over-budget");
    }

    quint64 unsent = queuedToSend();
    while (unsent > m_limit) {
        auto largest = m_watched.end();
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            if (!it->exempt && (largest == m_watched.end() || outgoingOf(*it) > outgoingOf(*largest)))
                largest = it;
        }
        if (largest == m_watched.end())
            return;
        const quint64 holds = outgoingOf(*largest);
        if (holds == 0)
            return;
        VX_WARNING("[SYNC][WEBSOCKET] op=hold status=error reason=over-budget remote="
                   << budgetRemoteOf(largest->transport) << " holds=" << holds << " held=" << sum - m_waiting
                   << " budget=" << m_limit);
        abortLater(*largest);
        unsent -= qMin(unsent, holds);
    }
}

QList<WebSocketBudget::Watched *> WebSocketBudget::arriving()
{
    QList<Watched *> order;
    for (Watched &watched : m_watched) {
        // Not yet a WebSocket (its upgrade is small and has its own time
        // limit), closing, or never paused: not in the line.
        const bool open = watched.socket && watched.socket->state() == QAbstractSocket::ConnectedState;
        if (!open || watched.exempt || watched.heldBack) {
            // A closing one stays paused: the close that ends it is
            // behind the rest of its message, and its link is aborted
            // when that does not come soon.
            if (watched.paused && watched.exempt) {
                watched.paused = false;
                applyCap(watched, "");
            }
            continue;
        }
        const bool inProgress = incomingOf(watched) > 0;
        if (!inProgress && !watched.paused) {
            watched.arrival = 0;
            continue;
        }
        if (watched.arrival == 0)
            watched.arrival = ++m_arrivals;
        order.append(&watched);
    }
    std::sort(order.begin(), order.end(), [](const Watched *a, const Watched *b) {
        return a->firstInLine != b->firstInLine ? a->firstInLine : a->arrival < b->arrival;
    });
    return order;
}

void WebSocketBudget::applyCap(Watched &watched, const char *reason)
{
    const bool cap = (watched.paused || watched.heldBack) && watched.transport;
    if (cap == watched.capped)
        return;
    watched.capped = cap;
    if (!watched.transport)
        return;
    const qint64 now = m_clock.elapsed();
    if (cap) {
        watched.cappedAt = now;
        // Qt reads from the network only while its buffer holds less than
        // this: the bytes read already stay, and TCP holds the sender.
        watched.transport->setReadBufferSize(1);
        if (watched.heldBack && !watched.paused)
            VX_INFO("[SYNC][WEBSOCKET] op=hold status=paused reason="
                    << reason << " remote=" << budgetRemoteOf(watched.transport));
        if (!m_pauseTimer.isActive()) {
            m_pauseTimer.start();
            m_lastPauseCheck = now;
        }
        return;
    }
    applyReadBuffer(watched);
    watched.heardAt = now;
    VX_INFO("[SYNC][WEBSOCKET] op=hold status=resumed remote=" << budgetRemoteOf(watched.transport)
                                                               << " paused_ms=" << now - watched.cappedAt
                                                               << " held=" << held() << " budget=" << m_limit);
}

void WebSocketBudget::checkPaused()
{
    const qint64 before = m_clock.elapsed();
    QList<QPointer<QAbstractSocket>> receiving;
    bool anyWaiting = false;
    for (const Watched &watched : std::as_const(m_watched)) {
        if (!watched.transport || !watched.socket)
            continue;
        const bool arriving = incomingOf(watched) > 0 && before - watched.heardAt <= m_stallMs;
        if (watched.capped || arriving)
            receiving.append(watched.transport);
        anyWaiting = anyWaiting || watched.paused;
    }
    if (receiving.isEmpty()) {
        m_pauseTimer.stop();
        return;
    }
    // Qt's WebSocket closes a connection whose frame stays incomplete for
    // 5 s ("Timeout when reading data from socket."), and stops that clock
    // whenever its socket reports bytes: a paused one is told so, and
    // finds its frame still incomplete; so is one whose bytes keep coming,
    // should the GUI thread be busy past that clock. One whose sender
    // stopped is not. (What that runs may close sockets and change the
    // table: the sockets are gathered first.)
    m_nudging = true; // no bytes came: nobody is heard from by this
    for (const QPointer<QAbstractSocket> &transport : std::as_const(receiving)) {
        if (transport)
            Q_EMIT transport->readyRead();
    }
    m_nudging = false;
    // One that may read while others wait, and has received nothing for
    // long: its sender stopped in the middle of a message. Not judged at a
    // tick that comes late: the GUI thread was busy, and what arrived
    // meanwhile has not been read yet.
    const qint64 now = m_clock.elapsed();
    const bool late = now - m_lastPauseCheck > 2 * m_pauseTimer.interval();
    m_lastPauseCheck = now;
    QList<Watched> stalled;
    for (Watched &watched : m_watched) {
        if (anyWaiting && !late && !watched.capped && !watched.exempt && watched.arrival != 0 && incomingOf(watched) > 0
            && now - watched.heardAt > m_stallMs)
            stalled.append(watched);
    }
    for (const Watched &watched : std::as_const(stalled)) {
        VX_WARNING("[SYNC][WEBSOCKET] op=hold status=error reason=over-budget remote="
                   << budgetRemoteOf(watched.transport) << " holds=" << heldBy(watched) << " held=" << held()
                   << " budget=" << m_limit << " idle_ms=" << now - watched.heardAt);
        abortLater(watched);
    }
    enforce();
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
