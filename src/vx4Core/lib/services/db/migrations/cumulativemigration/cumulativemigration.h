#pragma once

#include "services/db/migrations/imigration.h"

// Creates the whole current schema in one step on a database that records no
// migration, and drops every table of the point database on the way back.
class CumulativeMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
