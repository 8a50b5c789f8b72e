#pragma once

#include "services/db/migrations/imigration.h"

// Adds a client's total spending.
class ClientTotalSpentMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
