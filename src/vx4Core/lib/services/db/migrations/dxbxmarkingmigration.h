#pragma once

#include "services/db/migrations/imigration.h"

// Adds the document-exchange reference of marked goods.
class DxbxMarkingMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
