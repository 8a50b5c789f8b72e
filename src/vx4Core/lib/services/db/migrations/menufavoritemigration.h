#pragma once

#include "services/db/migrations/imigration.h"

// Adds the favourite and stop-list flags of menu positions.
class MenuFavoriteMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
