#pragma once

#include "entities/baseentity.h"

// A reason that may be given when goods are written off.
class WarehouseWriteoffReason : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    QString name;
    bool for_writeoff = true;
    bool for_receipt_item = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
