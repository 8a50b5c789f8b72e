#pragma once

#include "entities/syncentityv2.h"
#include "constants/taskconstants.h"

// A fiscal-register task addressed to the terminal whose user id it carries.
class KktTask : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, type)
    VX_PROPERTY(QString, name)
    VX_PROPERTY(QString, body)
    VX_PROPERTY(QString, legal_entity_uuid)
    VX_PROPERTY(QString, kkt_uuid)
    VX_PROPERTY(QString, kkt_name)
    VX_PROPERTY(int, terminal_user_id)
    VX_PROPERTY(int, created_terminal_user_id)
    VX_PROPERTY(QString, receipt_uuid)
    VX_PROPERTY(QString, status)
    VX_PROPERTY_ZERO(int, attempts)
    VX_PROPERTY(QString, answer)
    VX_PROPERTY(QString, result)
    VX_PROPERTY(int, error_code)
    VX_PROPERTY(QString, error_message)
    VX_PROPERTY_ZERO(bool, is_completed)
    VX_PROPERTY(qlonglong, completed_at)
    VX_PROPERTY(int, created_by)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
