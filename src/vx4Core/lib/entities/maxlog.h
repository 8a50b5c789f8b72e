#pragma once

#include "entities/syncentityv2.h"

// The answer that ended one check of a buyer's age by the outside service.
class MaxLog : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, order_uuid)
    VX_PROPERTY(QString, request_id)
    VX_PROPERTY(QString, sign)
    VX_PROPERTY(QString, session_id)
    VX_PROPERTY_ZERO(bool, is_adult)
    VX_PROPERTY_ZERO(bool, response_is_ok)
    VX_PROPERTY(QString, response_body)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
