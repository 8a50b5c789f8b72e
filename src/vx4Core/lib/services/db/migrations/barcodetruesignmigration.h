#pragma once

#include "services/db/migrations/imigration.h"

// Adds the goods-marking remains and the uuid links, comment and flags of barcodes.
class BarcodeTruesignMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
