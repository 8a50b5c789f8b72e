#pragma once

#include "services/db/migrations/imigration.h"

// Rebuilds the outgoing journal with an integer key and its author and time.
class UpdatedBySyncMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
