#include "websocketseensyncs.h"

#include <QCoreApplication>
#include <QDateTime>

WebSocketSeenSyncs::Seen WebSocketSeenSyncs::remember(const QString &requestId, Outcome *outcome)
{
    evict(QDateTime::currentMSecsSinceEpoch());
    const auto found = m_seen.constFind(requestId);
    if (found == m_seen.constEnd()) {
        m_seen.insert(requestId, Entry());
        return Seen::New;
    }
    if (!found->ended)
        return Seen::InWork;
    if (outcome)
        *outcome = found->outcome;
    return Seen::Ended;
}

bool WebSocketSeenSyncs::isAwaitedBy(const QString &requestId, const QObject *connection) const
{
    const auto found = m_seen.constFind(requestId);
    if (found == m_seen.constEnd() || !connection)
        return false;
    for (const Waiting &waiting : found->waiting) {
        if (waiting.connection.data() == connection)
            return true;
    }
    return false;
}

void WebSocketSeenSyncs::await(const QString &requestId, QObject *connection, Answer answer)
{
    const auto found = m_seen.find(requestId);
    if (found == m_seen.end())
        return;
    if (found->ended) {
        answer(found->outcome);
        return;
    }
    found->waiting.append({connection, std::move(answer)});
}

quint64 WebSocketSeenSyncs::waitingCost(const QString &from, const QString &requestId)
{
    // The record, its answer's state and their heap blocks, generously.
    constexpr quint64 RecordBytes = 256;
    return RecordBytes + quint64(from.size() + requestId.size()) * sizeof(QChar);
}

void WebSocketSeenSyncs::evict(qint64 now)
{
    while (!m_ended.isEmpty() && (m_ended.size() > Limit || now - m_ended.first().second > m_keptMs)) {
        const QPair<QString, qint64> oldest = m_ended.takeFirst();
        const auto found = m_seen.find(oldest.first);
        if (found != m_seen.end() && found->ended && found->endedAt == oldest.second)
            m_seen.erase(found);
    }
}

void WebSocketSeenSyncs::ended(const QString &requestId, const Outcome &outcome)
{
    const auto found = m_seen.find(requestId);
    if (found == m_seen.end() || found->ended)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    found->ended = true;
    found->endedAt = now;
    found->outcome = outcome;
    const QList<Waiting> waiting = std::exchange(found->waiting, {});
    m_ended.append({requestId, now});
    evict(now);
    for (const Waiting &repeat : waiting)
        repeat.answer(outcome);
}

WebSocketSeenSyncs::Outcome WebSocketSeenSyncs::forgotten()
{
    return {false, QCoreApplication::translate("WebSocketSeenSyncs", "Исход первой отправки неизвестен"),
            QCoreApplication::translate("WebSocketSeenSyncs", "Отправьте изменения ещё раз")};
}
