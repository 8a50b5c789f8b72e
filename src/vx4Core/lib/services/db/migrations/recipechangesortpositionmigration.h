#pragma once

#include "services/db/migrations/imigration.h"

// Adds the sort position of recipe changes and their variants.
class RecipeChangeSortPositionMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
