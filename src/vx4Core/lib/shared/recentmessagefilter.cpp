#include "recentmessagefilter.h"

#include <QHash>

RecentMessageFilter::RecentMessageFilter(int windowSeconds, Clock clock)
    : windowSeconds(windowSeconds), clock(std::move(clock))
{
}

QDateTime RecentMessageFilter::now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

bool RecentMessageFilter::isDuplicate(const QString &text)
{
    const size_t key = qHash(QStringView(text), 0);
    const QDateTime current = now();
    auto it = lastSeen.find(key);
    if (it != lastSeen.end() && it.value().secsTo(current) < windowSeconds) {
        it.value() = current;
        return true;
    }
    lastSeen.insert(key, current);
    purge();
    return false;
}

void RecentMessageFilter::purge()
{
    const QDateTime current = now();
    for (auto it = lastSeen.begin(); it != lastSeen.end();) {
        if (it.value().secsTo(current) > 2 * qint64(windowSeconds))
            it = lastSeen.erase(it);
        else
            ++it;
    }
}
