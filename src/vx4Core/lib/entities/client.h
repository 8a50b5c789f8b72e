#pragma once

#include "entities/syncentityv2.h"

// A guest known to the point, with bonus balance and personal discount.
class Client : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, firstname)
    VX_PROPERTY(QString, lastname)
    VX_PROPERTY(QString, patronymic)
    VX_PROPERTY(QString, phone_number)
    VX_PROPERTY(QString, date_birth)
    VX_PROPERTY_ZERO(bool, is_male)
    VX_PROPERTY_ZERO(int, bonus_balance)
    VX_PROPERTY(QString, card_number)
    VX_PROPERTY(QString, comment)
    VX_PROPERTY(QString, email)
    VX_PROPERTY_ZERO(bool, is_active)
    VX_PROPERTY(int, discount_id)
    VX_PROPERTY_ZERO(int, total_spent)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    Client();
    QString tableName() const override { return TABLE_NAME; }
};
