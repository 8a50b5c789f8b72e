#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The keys of a weekly schedule by Qt's day of week (1 Monday .. 7 Sunday):
// "monday" .. "sunday".
using WeekdayNames = QMap<int, QString>;
WeekdayNames weekdayNames();

// Whether a weekly schedule admits `now`. The schedule maps a weekday name to
// an array of ["hh:mm", "hh:mm"] ranges, both ends inclusive; a range whose
// start is after its end runs over midnight, read against the same weekday.
// A day without ranges is not restricted; an unreadable time counts as
// earlier than every time of day. Safe on any thread.
bool isScheduleActiveAt(const WeekdayNames &names, const QJsonObject &schedule, const QDateTime &now);
bool isScheduleActiveNow(const WeekdayNames &names, const QJsonObject &schedule);
