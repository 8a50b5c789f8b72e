#pragma once

#include "services/db/migrations/imigration.h"

// The log database's first schema: the tables `migrations` and `logs`.
class InitLogMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
