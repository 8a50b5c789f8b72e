#pragma once

#include "services/db/migrations/imigration.h"

// Gives fiscal-register tasks their register uuid, completion time, creator and times.
class KktTaskMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
