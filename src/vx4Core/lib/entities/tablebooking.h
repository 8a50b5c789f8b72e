#pragma once

#include "entities/syncentityv3.h"

// A reservation made for an order.
class TableBooking : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, order_uuid)
    VX_PROPERTY(int, number_guests)
    VX_PROPERTY(QString, start_at)
    VX_PROPERTY(QString, end_at)
    VX_PROPERTY(int, min_order_amount)
    VX_PROPERTY(QString, phone_number)
    VX_PROPERTY(QString, name)
    VX_PROPERTY(QString, comment)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
