#pragma once

#include "services/db/migrations/imigration.h"

// Adds delivery details of orders and where an order came from.
class OrderDeliveryMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
