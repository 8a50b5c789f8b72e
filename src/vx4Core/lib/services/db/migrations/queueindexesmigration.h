#pragma once

#include "services/db/migrations/imigration.h"

// Adds the indexes of the queue's order query and of the lookups by receipt
// and by order, so a point that keeps months of orders stays quick.
class QueueIndexesMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
