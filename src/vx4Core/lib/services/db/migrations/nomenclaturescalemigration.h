#pragma once

#include "services/db/migrations/imigration.h"

// Adds the scale name and value of nomenclature items.
class NomenclatureScaleMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
