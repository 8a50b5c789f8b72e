#pragma once

#include "entities/syncentityv2.h"

// One payment towards a receipt; a receipt is paid the sum of its live payments.
class ReceiptPayment : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(int, payment_type_id)
    VX_PROPERTY(QString, receipt_uuid)
    VX_PROPERTY(QString, system_uuid)
    VX_PROPERTY(QString, slip_text)
    VX_PROPERTY_ZERO(int, amount)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same uuid and updated_at.
    bool operator==(const ReceiptPayment &other) const
    {
        return uuid == other.uuid && updated_at == other.updated_at;
    }
};
