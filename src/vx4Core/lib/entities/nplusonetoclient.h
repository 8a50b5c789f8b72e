#pragma once

#include "entities/syncentityv3.h"

// One client's progress in one N+1 promotion.
class NPlusOneToClient : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, discount_uuid)
    VX_PROPERTY(QString, client_uuid)
    VX_PROPERTY_ZERO(double, total_quantity)
    VX_PROPERTY_ZERO(double, remain_quantity)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
