#include "websocketunansweredsyncs.h"

#include "services/syncdb/websocket/websocketoutbox.h"
#include "services/syncdb/websocket/websocketsyncrelay.h"
#include "shared/logging.h"
#include "shared/memorytuning.h"

#include <QThreadPool>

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
                                    const QByteArray &kept, qint64 now)
{
    Waiting &waiting = m_waiting[peer];
    // Its patience runs from the first sync it has to answer.
    if (waiting.syncs.isEmpty())
        waiting.progressAt = now;
    add(waiting, peer, {requestId, bytes, kept});
}

void WebSocketUnansweredSyncs::keep(const QString &peer, const QString &requestId, const QByteArray &utf8)
{
    add(m_waiting[peer], peer, {requestId, quint64(utf8.size()), utf8});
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

bool WebSocketUnansweredSyncs::answered(const QString &peer, const QString &requestId, qint64 now)
{
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return false;
    for (qsizetype i = 0; i < found->syncs.size(); ++i) {
        if (found->syncs.at(i).requestId != requestId)
            continue;
        removeAt(*found, i);
        found->progressAt = now;
        if (found->syncs.isEmpty())
            m_waiting.erase(found);
        return true;
    }
    return false;
}

bool WebSocketUnansweredSyncs::isStoring(const QString &peer, qint64 now, int ms, int msPerMiB) const
{
    const auto found = m_waiting.constFind(peer);
    if (found == m_waiting.constEnd() || found->syncs.isEmpty())
        return false;
    return now - found->progressAt < WebSocketSyncRelay::answerBoundMs(found->syncs.constFirst().bytes, ms, msPerMiB);
}

int WebSocketUnansweredSyncs::waiting(const QString &peer) const
{
    return int(m_waiting.value(peer).syncs.size());
}

qint64 WebSocketUnansweredSyncs::quietMs(const QString &peer, qint64 now) const
{
    const auto found = m_waiting.constFind(peer);
    return found == m_waiting.constEnd() ? 0 : now - found->progressAt;
}

void WebSocketUnansweredSyncs::linkClosed(const QString &peer)
{
    const auto found = m_waiting.find(peer);
    if (found == m_waiting.end())
        return;
    found->syncs.removeIf([](const Sync &sync) { return sync.kept.isNull(); });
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
    for (const Sync &sync : std::as_const(found->syncs)) {
        if (!sync.kept.isNull())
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
}
