#include "websocketunansweredsyncs.h"

#include "services/syncdb/websocket/websocketoutbox.h"
#include "services/syncdb/websocket/websocketsyncrelay.h"
#include "shared/logging.h"
#include "shared/memorytuning.h"

#include <QThreadPool>

#include <algorithm>

namespace {
// A kept text is a received buffer of up to a whole message, and answers
// come on the GUI thread: the last reference to a large one is let go on a
// pool thread, like what a large job built, so that the GUI thread never
// frees a whole message.
void letGo(QByteArray &&text)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (text.size() < WebSocketOutbox::LargeBytes || !text.isDetached() || !pool)
        return;
    pool->start([text = std::move(text)]() mutable {
        text = QByteArray();
        MemoryTuning::returnFreedSoon();
    });
}
} // namespace

void WebSocketUnansweredSyncs::sent(const QString &peer, const QString &requestId, quint64 bytes,
                                    const QByteArray &kept, qint64 now, quint64 queuedTo)
{
    Waiting &waiting = m_waiting[peer];
    // Its patience runs from the first sync it has to answer.
    if (!oldestAwaited(waiting))
        waiting.progressAt = now;
    add(waiting, peer,
        {requestId, bytes, m_byNameOnly.contains(peer) ? QByteArray() : kept, now, false, queuedTo, !kept.isNull()});
}

void WebSocketUnansweredSyncs::keep(const QString &peer, const QString &requestId, const QByteArray &utf8,
                                    qint64 now)
{
    Waiting &waiting = m_waiting[peer];
    if (waiting.closedAt < 0)
        waiting.closedAt = now;
    add(waiting, peer, {requestId, quint64(utf8.size()), utf8, -1, false, 0, true});
}

QStringList WebSocketUnansweredSyncs::dropAbsent(const std::function<bool(const QString &)> &isLinked, qint64 now)
{
    QStringList absent;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->closedAt >= 0 && now - it->closedAt > AbsentKeepMs && !isLinked(it.key()))
            absent.append(it.key());
    }
    for (const QString &peer : std::as_const(absent))
        drop(peer, "absent");
    const auto gone = [this, &isLinked](const QString &peer) { return !isLinked(peer) && !m_waiting.contains(peer); };
    m_answeredRelayed.removeIf(gone);
    m_byNameOnly.removeIf(gone);
    return absent;
}

void WebSocketUnansweredSyncs::add(Waiting &waiting, const QString &peer, Sync sync)
{
    // Sent again (a repeat, or a text kept for its next link): counted once.
    for (qsizetype i = 0; i < waiting.syncs.size(); ++i) {
        if (waiting.syncs.at(i).requestId == sync.requestId)
            removeAt(waiting, i--);
    }
    const quint64 kept = quint64(sync.kept.size());
    waiting.keptBytes += kept;
    m_keptBytes += kept;
    waiting.syncs.append(std::move(sync));
    // Past the count, the remembered ones without a text go first: they
    // only pace the peer's liveness, a text is rows it may not have.
    for (qsizetype i = 0; waiting.syncs.size() > MaxRemembered && i < waiting.syncs.size();) {
        if (waiting.syncs.at(i).kept.isNull())
            removeAt(waiting, i);
        else
            ++i;
    }
    int givenUp = 0;
    while (waiting.keptBytes > MaxKeptBytes || waiting.syncs.size() > MaxRemembered) {
        givenUp += waiting.syncs.constFirst().kept.isNull() ? 0 : 1;
        removeAt(waiting, 0);
    }
    if (givenUp > 0)
        VX_WARNING("[SYNC][WEBSOCKET] op=keep status=dropped reason=too-much id=" << peer << " count=" << givenUp);
}

void WebSocketUnansweredSyncs::removeAt(Waiting &waiting, qsizetype index)
{
    QByteArray text = std::move(waiting.syncs[index].kept);
    const quint64 kept = quint64(text.size());
    waiting.keptBytes -= kept;
    m_keptBytes -= kept;
    waiting.syncs.removeAt(index);
    letGo(std::move(text));
}

const WebSocketUnansweredSyncs::Sync *WebSocketUnansweredSyncs::oldestAwaited(const Waiting &waiting)
{
    for (const Sync &sync : waiting.syncs) {
        if (!sync.notStored && sync.sentAt >= 0)
            return &sync;
    }
    return nullptr;
}

bool WebSocketUnansweredSyncs::answered(const QString &peer, const QString &requestId, bool ok, qint64 now,
                                        quint64 *queuedTo, bool *relayed)
{
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return false;
    for (qsizetype i = 0; i < found->syncs.size(); ++i) {
        Sync &sync = found->syncs[i];
        if (sync.requestId != requestId || sync.sentAt < 0)
            continue;
        found->progressAt = now;
        if (queuedTo)
            *queuedTo = sync.queuedTo;
        if (relayed)
            *relayed = sync.relayed;
        if (!sync.kept.isNull()) {
            m_answeredRelayed.insert(peer);
            m_byNameOnly.remove(peer);
        }
        if (!ok && !sync.kept.isNull()) {
            // Not sent again on this link: it would only be answered so again.
            VX_DEBUG("[SYNC][WEBSOCKET] op=keep status=not-stored id=" << peer << " request_id=" << requestId);
            sync.notStored = true;
            return true;
        }
        removeAt(*found, i);
        if (found->syncs.isEmpty())
            m_waiting.erase(found);
        return true;
    }
    return false;
}

bool WebSocketUnansweredSyncs::answersByNameOnly(const QString &peer, qint64 readUpTo, qint64 now)
{
    if (m_answeredRelayed.contains(peer))
        return false;
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return false;
    const Sync *oldest = nullptr;
    for (const Sync &sync : std::as_const(found->syncs)) {
        if (!sync.kept.isNull() && !sync.notStored && sync.sentAt >= 0) {
            oldest = &sync;
            break;
        }
    }
    // The default bound, whatever a test set the liveness patience to: a
    // slow store never passes for this.
    if (!oldest || readUpTo <= oldest->sentAt
        || now - oldest->sentAt < WebSocketSyncRelay::answerBoundMs(oldest->bytes, WebSocketSyncRelay::AnswerTimeoutMs,
                                                                    WebSocketSyncRelay::AnswerMsPerMiB))
        return false;
    m_byNameOnly.insert(peer);
    int letGoCount = 0;
    for (qsizetype i = 0; i < found->syncs.size();) {
        if (found->syncs.at(i).kept.isNull()) {
            ++i;
            continue;
        }
        removeAt(*found, i);
        ++letGoCount;
    }
    VX_WARNING("[SYNC][WEBSOCKET] op=keep status=dropped reason=answers-by-name-only id=" << peer
                                                                                      << " count=" << letGoCount);
    if (found->syncs.isEmpty())
        m_waiting.erase(found);
    return true;
}

bool WebSocketUnansweredSyncs::isStoring(const QString &peer, qint64 askedAt, qint64 now, int ms, int msPerMiB) const
{
    const auto found = m_waiting.constFind(peer);
    if (found == m_waiting.constEnd())
        return false;
    const Sync *oldest = oldestAwaited(*found);
    return oldest && oldest->sentAt <= askedAt
        && now - found->progressAt < WebSocketSyncRelay::answerBoundMs(oldest->bytes, ms, msPerMiB);
}

int WebSocketUnansweredSyncs::waiting(const QString &peer) const
{
    const auto found = m_waiting.constFind(peer);
    if (found == m_waiting.constEnd())
        return 0;
    return int(std::count_if(found->syncs.cbegin(), found->syncs.cend(),
                             [](const Sync &sync) { return !sync.notStored && sync.sentAt >= 0; }));
}

qint64 WebSocketUnansweredSyncs::quietMs(const QString &peer, qint64 now) const
{
    const auto found = m_waiting.constFind(peer);
    return found == m_waiting.constEnd() ? 0 : now - found->progressAt;
}

void WebSocketUnansweredSyncs::linkClosed(const QString &peer, qint64 now)
{
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return;
    found->closedAt = now;
    found->syncs.removeIf([](const Sync &sync) { return sync.kept.isNull(); });
    for (Sync &sync : found->syncs)
        sync.sentAt = -1;
    if (found->syncs.isEmpty())
        m_waiting.erase(found);
}

QList<QByteArray> WebSocketUnansweredSyncs::sendAgain(const QString &peer, qint64 now)
{
    QList<QByteArray> texts;
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return texts;
    found->progressAt = now;
    found->closedAt = -1;
    for (Sync &sync : found->syncs) {
        if (sync.kept.isNull())
            continue;
        sync.sentAt = now;
        sync.notStored = false;
        sync.queuedTo = 0; // what its new link holds in front of it is not noted
        texts.append(sync.kept);
    }
    if (!texts.isEmpty())
        VX_DEBUG("[SYNC][WEBSOCKET] op=send_again id=" << peer << " count=" << texts.size());
    return texts;
}

void WebSocketUnansweredSyncs::drop(const QString &peer, const char *reason)
{
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return;
    int kept = 0;
    while (!found->syncs.isEmpty()) {
        kept += found->syncs.constFirst().kept.isNull() ? 0 : 1;
        removeAt(*found, 0);
    }
    m_waiting.erase(found);
    if (kept > 0)
        VX_WARNING("[SYNC][WEBSOCKET] op=keep status=dropped reason=" << reason << " id=" << peer
                                                                       << " count=" << kept);
}

void WebSocketUnansweredSyncs::dropAll(const char *reason)
{
    for (const QString &peer : m_waiting.keys())
        drop(peer, reason);
    m_answeredRelayed.clear();
    m_byNameOnly.clear();
}
