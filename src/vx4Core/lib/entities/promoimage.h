#pragma once

#include "entities/baseentity.h"

#include <QDateTime>
#include <QJsonObject>

// One picture of the promotional slideshow with its campaign period and weekly
// schedule: keys "monday" to "sunday", each an array of ["hh:mm", "hh:mm"]
// windows. The record only parses and carries the schedule.
class PromoImage : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    QString uuid;
    QString name;
    bool is_active = false;
    QString image; // address of the picture
    bool is_order_screen = false;
    bool is_queue = false;
    QDateTime start_at;
    QDateTime end_at;
    QJsonObject schedule;
    int created_by = 0;
    QDateTime created_at;
    QDateTime updated_at;
    QDateTime deleted_at;
    int timeout = 0; // seconds on screen

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return !uuid.isEmpty(); }
    QJsonObject toJson() const;
};
