#include "websocketseensyncs.h"

#include <QCoreApplication>
#include <QDateTime>

bool WebSocketSeenSyncs::remember(const QString &requestId, const Answer &answer)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (!m_order.isEmpty() && (m_order.size() >= Limit || now - m_order.first().second > KeptMs)) {
        const QPair<QString, qint64> oldest = m_order.takeFirst();
        const auto found = m_seen.find(oldest.first);
        if (found == m_seen.end() || found->at != oldest.second)
            continue;
        const QList<Answer> waiting = found->waiting;
        m_seen.erase(found);
        for (const Answer &repeat : waiting)
            repeat(forgotten());
    }
    const auto found = m_seen.find(requestId);
    if (found != m_seen.end()) {
        if (found->ended)
            answer(found->outcome);
        else
            found->waiting.append(answer);
        return false;
    }
    m_seen.insert(requestId, {now, false, {}, {}});
    m_order.append({requestId, now});
    return true;
}

void WebSocketSeenSyncs::ended(const QString &requestId, const Outcome &outcome)
{
    const auto found = m_seen.find(requestId);
    if (found == m_seen.end() || found->ended)
        return;
    found->ended = true;
    found->outcome = outcome;
    const QList<Answer> waiting = std::exchange(found->waiting, {});
    for (const Answer &repeat : waiting)
        repeat(outcome);
}

WebSocketSeenSyncs::Outcome WebSocketSeenSyncs::forgotten()
{
    return {false, QCoreApplication::translate("WebSocketSeenSyncs", "Исход первой отправки неизвестен"),
            QCoreApplication::translate("WebSocketSeenSyncs", "Отправьте изменения ещё раз")};
}
