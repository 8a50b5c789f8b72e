#include "weeklyschedule.h"

#include <QJsonArray>
#include <QTime>

QMap<int, QString> weekdayNames()
{
    return {
        {1, QStringLiteral("monday")},   {2, QStringLiteral("tuesday")},
        {3, QStringLiteral("wednesday")}, {4, QStringLiteral("thursday")},
        {5, QStringLiteral("friday")},   {6, QStringLiteral("saturday")},
        {7, QStringLiteral("sunday")},
    };
}

namespace {
// An invalid QTime compares as earlier than every valid one, which is what
// an unreadable bound means here.
bool notAfter(const QTime &a, const QTime &b)
{
    if (!a.isValid())
        return true;
    if (!b.isValid())
        return false;
    return a <= b;
}
}

bool isScheduleActiveNow(const QMap<int, QString> &weekdays, const QJsonObject &schedule,
                         const QDateTime &now)
{
    const QString day = weekdays.value(now.date().dayOfWeek());
    const QJsonArray windows = schedule.value(day).toArray();
    if (windows.isEmpty())
        return true;
    const QTime time = now.time();
    for (const QJsonValue &value : windows) {
        const QJsonArray window = value.toArray();
        if (window.size() < 2)
            continue;
        const QTime from = QTime::fromString(window.at(0).toString(), QStringLiteral("hh:mm"));
        const QTime to = QTime::fromString(window.at(1).toString(), QStringLiteral("hh:mm"));
        const bool admits = notAfter(from, to) ? (notAfter(from, time) && notAfter(time, to))
                                               : (notAfter(from, time) || notAfter(time, to));
        if (admits)
            return true;
    }
    return false;
}
