#pragma once

#include "services/db/migrations/imigration.h"

// Ties a receipt item to its nomenclature item by uuid.
class ReceiptItemNomenclatureUuid : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
