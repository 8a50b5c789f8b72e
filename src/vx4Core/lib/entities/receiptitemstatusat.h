#pragma once

#include "entities/syncentityv2.h"

// When a receipt item went into preparation and when it became ready.
class ReceiptItemStatusAt : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, receipt_item_uuid)
    VX_PROPERTY_ZERO(qlonglong, preparing_at)
    VX_PROPERTY(qlonglong, ready_at)
    VX_PROPERTY_ZERO(qlonglong, created_by)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
