#pragma once

#include "services/db/migrations/imigration.h"

// The first schema of the point database (46 tables). A fresh database never
// runs it; it completes databases that record later names but not this one.
class InitMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
