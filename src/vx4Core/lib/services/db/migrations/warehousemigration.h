#pragma once

#include "services/db/migrations/imigration.h"

// Adds the warehouse tables, the HTTP journal and the nomenclature categories and packagings.
class WarehouseMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
