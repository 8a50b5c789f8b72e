#pragma once

#include "services/db/migrations/imigration.h"

// Adds the step quantity per recipe size, soft deletion of N+1 counters and the returned receipt.
class RecipeChangeSizeStepQtyMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
