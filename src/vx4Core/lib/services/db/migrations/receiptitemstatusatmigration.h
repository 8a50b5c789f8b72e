#pragma once

#include "services/db/migrations/imigration.h"

// Adds when a receipt item went into preparation and became ready.
class ReceiptItemStatusAtMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
