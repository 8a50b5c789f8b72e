#pragma once

#include "services/db/migrations/imigration.h"

// Gives halls and tables uuids, adds table bookings and discount schedules,
// and rebuilds orders so that they name their table by uuid.
class BookingTableMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
