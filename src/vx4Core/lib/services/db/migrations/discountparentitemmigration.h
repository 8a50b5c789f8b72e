#pragma once

#include "services/db/migrations/imigration.h"

// Ties a receipt item to its discount and to the item whose discount it carries.
class DiscountParentItemMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
