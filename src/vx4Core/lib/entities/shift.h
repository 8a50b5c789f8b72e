#pragma once

#include "entities/syncentityv2.h"
#include "constants/shiftconstants.h"

// A general shift of the point or a user's personal shift inside it. Its own
// created_at and updated_at take the place of the base times.
class Shift : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, parent_uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY(QString, created_comment)
    VX_PROPERTY(QString, closed_comment)
    VX_PROPERTY_ZERO(int, created_amount)
    VX_PROPERTY_ZERO(int, closed_amount)
    VX_PROPERTY_ZERO(int, number)
    VX_PROPERTY_ZERO(int, user_id)
    VX_PROPERTY_ZERO(bool, is_fiscal)
    VX_PROPERTY(int, created_by)
    VX_PROPERTY(qlonglong, created_at)
    VX_PROPERTY(qlonglong, updated_at)
    VX_PROPERTY(qlonglong, closed_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    static const QString GENERAL;
    static const QString PERSONAL;

    // Opened (created_at set) and not closed.
    bool isOpen() const { return closed_at == 0 && created_at != 0; }
};
