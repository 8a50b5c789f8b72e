#pragma once

#include "services/db/migrations/imigration.h"

// Adds the printer, the terminal users, the status and the attempts of printing tasks.
class RemotePrinterTaskMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
