#pragma once

#include "services/db/migrations/imigration.h"

// Adds the log of buyer age checks.
class MaxLogsMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
