#pragma once

#include "entities/syncentityv2.h"
#include "constants/shiftconstants.h"

// The cash of one legal entity at the opening or closing of a general shift.
class ShiftAmount : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, shift_uuid)
    VX_PROPERTY(int, legal_entity_id)
    VX_PROPERTY(QString, type)
    VX_PROPERTY_ZERO(int, amount)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
