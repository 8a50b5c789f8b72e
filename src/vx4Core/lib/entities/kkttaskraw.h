#pragma once

#include "entities/syncentityv2.h"

// One exchange with a fiscal register: the command sent, the answer and the
// error.
class KktTaskRaw : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, kkt_task_uuid)
    VX_PROPERTY(QString, kkt_uuid)
    VX_PROPERTY(QString, kkt_name)
    VX_PROPERTY(QString, name)
    VX_PROPERTY(QString, body)
    VX_PROPERTY(QString, answer)
    VX_PROPERTY(int, error_code)
    VX_PROPERTY(QString, error_message)
    VX_PROPERTY_ZERO(bool, is_completed)
    VX_PROPERTY(qlonglong, completed_at)
    VX_PROPERTY(int, created_by)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
