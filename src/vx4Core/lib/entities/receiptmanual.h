#pragma once

#include "entities/syncentityv3.h"
#include "constants/receiptconstants.h"

// A receipt entered as a whole rather than made from an order: a sale, a
// purchase, a return or a correction of either.
class ReceiptManual : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, shift_uuid)
    VX_PROPERTY(QString, legal_entity_uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY(QString, invoice_uuid)
    VX_PROPERTY(QString, taxation)
    VX_PROPERTY(QString, correction_type)
    VX_PROPERTY(QString, correction_base_date)
    VX_PROPERTY_ZERO(int, correction_base_number)
    VX_PROPERTY_ZERO(int, cash)
    VX_PROPERTY_ZERO(int, cashless)
    VX_PROPERTY_ZERO(int, total)
    VX_PROPERTY_ZERO(int, other)
    VX_PROPERTY_ZERO(int, credit)
    VX_PROPERTY_ZERO(int, prepay)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
