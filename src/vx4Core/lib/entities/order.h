#pragma once

#include "entities/syncentityv2.h"
#include "constants/orderconstants.h"

// An order of a shift: what a guest or a table asks for; receipts hang from it
// and the queue display lists it by number and status.
class Order : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, table_uuid)
    VX_PROPERTY(QString, shift_uuid)
    VX_PROPERTY(QString, client_uuid)
    VX_PROPERTY(QString, number)
    VX_PROPERTY(qlonglong, closed_at)
    VX_PROPERTY(qlonglong, deleted_at)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(int, discount_id)
    VX_PROPERTY(int, discount_base_sum)
    VX_PROPERTY(int, discount_base_percent)
    VX_PROPERTY(QString, comment)
    VX_PROPERTY_ZERO(int, number_guests)
    VX_PROPERTY_ZERO(bool, is_paid)
    VX_PROPERTY_ZERO(bool, is_closed)
    VX_PROPERTY_ZERO(bool, is_shipped)
    VX_PROPERTY_ZERO(bool, is_delivery)
    VX_PROPERTY_ZERO(bool, is_printed_predcheck)
    VX_PROPERTY(QString, status)
    VX_PROPERTY(QString, source)
    VX_PROPERTY(QString, source_type)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same content; updated_at and the mask take no part. Decides whether a
    // computed order must be written and journalled again.
    bool isSame(const Order &other) const;
    // Same updated_at and content: a new updated_at alone is a change.
    bool operator==(const Order &other) const;
};
