#pragma once

#include "entities/syncentityv2.h"
#include "constants/receiptitemconstants.h"

// One keg: the menu position it is sold as, its volume and how much is gone,
// its marking code, its dates and the tap it hangs on.
class Keg : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY_ZERO(int, menu_id)
    VX_PROPERTY_ZERO(int, nomenclature_id)
    VX_PROPERTY_ZERO(double, quantity)
    VX_PROPERTY_ZERO(double, used_quantity)
    VX_PROPERTY(QString, tap_id)
    VX_PROPERTY(QString, markcode)
    VX_PROPERTY(QString, rr_status)
    VX_PROPERTY(QString, rr_description)
    VX_PROPERTY(qlonglong, produced_at)
    VX_PROPERTY(qlonglong, opened_at)
    VX_PROPERTY(qlonglong, expired_at)
    VX_PROPERTY(qlonglong, rotted_at)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
