#pragma once

#include "entities/syncentityv2.h"
#include "constants/goodsconstants.h"

// One line of a keg's journal: attached, detached, spilled or sold.
class KegAction : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, keg_uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY_ZERO(double, quantity)
    VX_PROPERTY(QString, receipt_item_uuid)
    VX_PROPERTY(QString, tap_id)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
