#pragma once

#include "services/db/migrations/imigration.h"

// Adds birthday and welcome bonuses, the bonus payment cap and the bonus lifetime of discounts.
class DiscountBirhdayMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
