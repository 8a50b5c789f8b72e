#pragma once

#include "services/db/migrations/imigration.h"

// Adds the order screens attached to a terminal.
class OrderScreenAppMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
