#pragma once

#include "entities/syncentityv2.h"
#include "constants/shiftconstants.h"

// One movement of cash into or out of the drawer during an open shift.
class ShiftTransaction : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, shift_uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY(int, finance_category_id)
    VX_PROPERTY_ZERO(bool, is_fiscal)
    VX_PROPERTY_ZERO(int, amount)
    VX_PROPERTY(QString, comment)
    VX_PROPERTY_ZERO(int, legal_entity_id)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY_ZERO(int, payment_type_id)
    VX_PROPERTY_ZERO(qlonglong, processed_at)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
