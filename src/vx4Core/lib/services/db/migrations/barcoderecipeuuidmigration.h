#pragma once

#include "services/db/migrations/imigration.h"

// Ties a barcode to a recipe by uuid.
class BarcodeRecipeUuidMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
