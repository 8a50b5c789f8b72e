#pragma once

#include "services/db/migrations/imigration.h"

// Adds whether bonuses are earned on a purchase paid with bonuses.
class DiscountReplenishmenWithExpenseMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
