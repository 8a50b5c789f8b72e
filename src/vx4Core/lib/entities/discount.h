#pragma once

#include "entities/baseentity.h"
#include "constants/goodsconstants.h"
#include "constants/orderconstants.h"

// A discount, a client discount or an N+1 promotion with its bonus and
// schedule settings.
class Discount : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    QString type;
    QString name;
    int percent = 0;
    int sum = 0;
    QString description;
    QString entity;
    QString entity_io_type;
    QString calc_type;
    QString for_entity;
    bool is_active = false;
    bool is_default = false;
    bool is_steps = false;
    int birthday_bonus = 0;
    int birthday_before_days = 0;
    int birthday_after_days = 0;
    int bonus_expired_days = 0;
    int maximum_payment_with_bonus = 0;
    int welcome_bonus = 0;
    QString schedule;
    QString menu_group_uuid;
    int n_plus_one_quantity = 0;
    bool is_to_all = false;
    bool reward_is_to_all = false;
    QString reward_menu_group_uuid;
    bool is_replenishment_with_expense_bonus = true;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
