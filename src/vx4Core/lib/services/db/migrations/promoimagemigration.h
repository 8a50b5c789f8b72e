#pragma once

#include "services/db/migrations/imigration.h"

// Adds the promotional images of the queue display and the order screen.
class PromoImageMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
