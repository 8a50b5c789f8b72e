#pragma once

#include "entities/syncentityv2.h"
#include "constants/receiptconstants.h"

// A receipt of an order, issued in the name of one legal entity. Its own
// created_at and updated_at take the place of the base times.
class Receipt : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, legal_entity_uuid)
    VX_PROPERTY(QString, taxation)
    VX_PROPERTY(QString, shift_uuid)
    VX_PROPERTY(QString, order_uuid)
    VX_PROPERTY(QString, return_uuid)
    VX_PROPERTY_ZERO(int, total_amount)
    VX_PROPERTY_ZERO(int, reset_amount)
    VX_PROPERTY_ZERO(int, discount_base_sum)
    VX_PROPERTY_ZERO(int, discount_base_percent)
    VX_PROPERTY_ZERO(int, discount_amount)
    VX_PROPERTY(int, discount_id)
    VX_PROPERTY(QString, type)
    VX_PROPERTY(bool, is_paid)
    VX_PROPERTY(bool, is_fiscal)
    VX_PROPERTY(bool, is_printed)
    VX_PROPERTY(bool, waiting_correction)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(qlonglong, created_at)
    VX_PROPERTY(qlonglong, closed_at)
    VX_PROPERTY(qlonglong, updated_at)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same content; updated_at and the mask take no part.
    bool isSame(const Receipt &other) const;
    // Same uuid and updated_at, whatever the rest holds.
    bool operator==(const Receipt &other) const;
};
