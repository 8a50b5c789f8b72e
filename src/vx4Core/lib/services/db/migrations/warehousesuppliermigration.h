#pragma once

#include "services/db/migrations/imigration.h"

// Adds the suppliers of the warehouse.
class WarehouseSupplierMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
