#pragma once

#include "services/db/migrations/imigration.h"

// Adds the document-exchange journal and the alcohol check status of receipt items.
class DxbxMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
