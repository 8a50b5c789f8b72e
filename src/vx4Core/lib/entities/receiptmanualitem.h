#pragma once

#include "entities/syncentityv3.h"

// One line of a manual receipt.
class ReceiptManualItem : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, receipt_manual_uuid)
    VX_PROPERTY(QString, nomenclature_uuid)
    VX_PROPERTY(QString, name)
    VX_PROPERTY_ZERO(int, quantity)
    VX_PROPERTY_ZERO(int, price)
    VX_PROPERTY_ZERO(int, total)
    VX_PROPERTY(QString, vat)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
