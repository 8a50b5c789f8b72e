#pragma once

#include "services/db/migrations/imigration.h"

// Adds the journal of flow commands.
class FlowCommandsHashMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
