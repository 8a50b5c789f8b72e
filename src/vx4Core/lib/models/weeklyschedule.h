#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// Weekly schedules of promo images and discounts: a JSON object whose keys
// are weekday names ("monday" .. "sunday") and whose values are arrays of
// ["hh:mm", "hh:mm"] windows. A day without a key, or with an empty array,
// is not restricted.

// Qt's day of week (Monday 1 .. Sunday 7) to the schedule's key.
QMap<int, QString> weekdayNames();

// Whether the schedule admits `now` (local time). Both bounds are inclusive;
// a window whose start is after its end runs over midnight within the same
// weekday key. An unreadable bound counts as earlier than every time.
bool isScheduleActiveNow(const QMap<int, QString> &weekdays, const QJsonObject &schedule,
                         const QDateTime &now = QDateTime::currentDateTime());
