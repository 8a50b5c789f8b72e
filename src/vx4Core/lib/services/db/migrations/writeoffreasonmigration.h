#pragma once

#include "services/db/migrations/imigration.h"

// Gives write-off reasons a uuid and usage flags; receipt items refer to them by uuid.
class WriteoffReasonMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
