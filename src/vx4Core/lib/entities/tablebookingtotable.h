#pragma once

#include "entities/syncentityv3.h"

// Links one booking to one reserved table.
class TableBookingToTable : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, table_booking_uuid)
    VX_PROPERTY(QString, table_uuid)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
