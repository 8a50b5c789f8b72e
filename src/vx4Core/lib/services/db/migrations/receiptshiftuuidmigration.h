#pragma once

#include "services/db/migrations/imigration.h"

// Rebuilds receipts so that a receipt may stand without a shift.
class ReceiptShiftUuidMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
