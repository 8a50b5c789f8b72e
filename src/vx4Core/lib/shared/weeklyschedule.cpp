#include "weeklyschedule.h"

#include <QJsonArray>

WeekdayNames weekdayNames()
{
    return {{1, QStringLiteral("monday")},   {2, QStringLiteral("tuesday")},
            {3, QStringLiteral("wednesday")}, {4, QStringLiteral("thursday")},
            {5, QStringLiteral("friday")},   {6, QStringLiteral("saturday")},
            {7, QStringLiteral("sunday")}};
}

bool isScheduleActiveAt(const WeekdayNames &names, const QJsonObject &schedule, const QDateTime &now)
{
    const QJsonArray ranges = schedule.value(names.value(now.date().dayOfWeek())).toArray();
    if (ranges.isEmpty())
        return true;
    const QTime time = now.time();
    for (const QJsonValue &value : ranges) {
        const QJsonArray range = value.toArray();
        if (range.size() < 2)
            continue;
        // An invalid QTime compares below every valid one.
        const QTime from = QTime::fromString(range.at(0).toString(), QStringLiteral("hh:mm"));
        const QTime to = QTime::fromString(range.at(1).toString(), QStringLiteral("hh:mm"));
        const bool admits = from <= to ? (from <= time && time <= to) : (time >= from || time <= to);
        if (admits)
            return true;
    }
    return false;
}

bool isScheduleActiveNow(const WeekdayNames &names, const QJsonObject &schedule)
{
    return isScheduleActiveAt(names, schedule, QDateTime::currentDateTime());
}
