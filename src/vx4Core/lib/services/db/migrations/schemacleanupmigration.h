#pragma once

#include "services/db/migrations/imigration.h"

// Repairs discount.uuid where an older build left it out and removes leftovers of older builds.
class SchemaCleanupMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
