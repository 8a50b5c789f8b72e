#pragma once

#include "services/db/migrations/imigration.h"

// Keeps the old fiscal-register tasks as raw register commands and starts a new task table.
class RemoteTaskMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
