#pragma once

#include "services/db/migrations/imigration.h"

// Adds the age restriction of menu positions.
class MenuIsAgeRestrictedMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
