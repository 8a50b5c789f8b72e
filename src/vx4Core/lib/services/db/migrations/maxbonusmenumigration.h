#pragma once

#include "services/db/migrations/imigration.h"

// Adds the background colour and the discount and bonus caps of menu positions.
class MaxBonusMenuMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
