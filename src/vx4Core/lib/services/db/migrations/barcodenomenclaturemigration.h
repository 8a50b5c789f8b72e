#pragma once

#include "services/db/migrations/imigration.h"

// Recreates the barcode table so that a barcode may belong to a nomenclature item.
class BarcodeNomenclatureMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
