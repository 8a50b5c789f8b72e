#pragma once

#include "services/db/migrations/imigration.h"

// Adds the menu groups and client counters of N+1 promotions and their discount columns.
class NPlusDiscountMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
