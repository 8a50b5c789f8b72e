#pragma once

#include "services/db/migrations/imigration.h"

// Ties a cash movement of a shift to a payment type.
class PaymentTransactionMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
