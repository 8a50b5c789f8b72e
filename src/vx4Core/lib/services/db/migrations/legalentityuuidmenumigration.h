#pragma once

#include "services/db/migrations/imigration.h"

// Refers menu positions and receipts to their legal entity by uuid.
class LegalEntityUuidMenuMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
