#pragma once

#include "services/db/migrations/imigration.h"

// Adds manual receipts, the slip text of payments and the link from a fiscal
// document to a manual receipt.
class ReceiptsManualMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
