#include "websocketseensyncs.h"

#include <QCoreApplication>
#include <QDateTime>

bool WebSocketSeenSyncs::remember(const QString &requestId, const Answer &answer)
{
    evict(QDateTime::currentMSecsSinceEpoch());
    const auto found = m_seen.find(requestId);
    if (found != m_seen.end()) {
        if (found->ended)
            answer(found->outcome);
        else
            found->waiting.append(answer);
        return false;
    }
    m_seen.insert(requestId, Seen());
    return true;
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
    const QList<Answer> waiting = std::exchange(found->waiting, {});
    m_ended.append({requestId, now});
    evict(now);
    for (const Answer &repeat : waiting)
        repeat(outcome);
}

WebSocketSeenSyncs::Outcome WebSocketSeenSyncs::forgotten()
{
    return {false, QCoreApplication::translate("WebSocketSeenSyncs", "Исход первой отправки неизвестен"),
            QCoreApplication::translate("WebSocketSeenSyncs", "Отправьте изменения ещё раз")};
}
