#pragma once

#include "services/db/migrations/imigration.h"

// Moves the minimum price from menu positions to receipt items.
class ReceiptItemMinPriceMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
