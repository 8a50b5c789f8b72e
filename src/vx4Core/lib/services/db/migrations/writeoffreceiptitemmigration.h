#pragma once

#include "services/db/migrations/imigration.h"

// Marks receipt items as written off.
class WriteOffReceiptItemMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
