#pragma once

#include "services/db/migrations/imigration.h"

// Adds removal and step fields to recipe changes and recipe items.
class RecipeChangeAddMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
