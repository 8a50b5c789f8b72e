#pragma once

#include "services/db/migrations/imigration.h"

// Adds the sort position of menu categories.
class SortMenuCategoriesMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
