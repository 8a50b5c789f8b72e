#pragma once

#include "services/db/migrations/imigration.h"

// Records who set a menu position favourite or stopped, and when.
class MenuStoppedFavoriteFields : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
