#pragma once

#include "entities/syncentityv2.h"
#include "constants/receiptconstants.h"

// What a fiscal register answered when a receipt (or a manual receipt) was
// registered.
class ReceiptFiscal : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, receipt_uuid)
    VX_PROPERTY(QString, receipt_manual_uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY_ZERO(int, kkt_doc_number)
    VX_PROPERTY(QString, kkt_doc_sign)
    VX_PROPERTY_ZERO(int, kkt_receipt_number)
    VX_PROPERTY_ZERO(int, kkt_total)
    VX_PROPERTY_ZERO(int, kkt_shift_number)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same uuid and updated_at.
    bool operator==(const ReceiptFiscal &other) const
    {
        return uuid == other.uuid && updated_at == other.updated_at;
    }
};
