#include "entities/discount.h"

#include "entities/rowreader.h"

const QString Discount::TABLE_NAME = QStringLiteral("discount");

void Discount::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    type = row["type"].toString();
    name = row["name"].toString();
    percent = row["percent"].toInt();
    sum = row["sum"].toInt();
    description = row["description"].toString();
    entity = row["entity"].toString();
    entity_io_type = row["entity_io_type"].toString();
    calc_type = row["calc_type"].toString();
    for_entity = row["for"].toString();
    is_active = row["is_active"].toBool();
    is_default = row["is_default"].toBool();
    is_steps = row["is_steps"].toBool();
    birthday_bonus = row["birthday_bonus"].toInt();
    birthday_before_days = row["birthday_before_days"].toInt();
    birthday_after_days = row["birthday_after_days"].toInt();
    bonus_expired_days = row["bonus_expired_days"].toInt();
    maximum_payment_with_bonus = row["maximum_payment_with_bonus"].toInt();
    welcome_bonus = row["welcome_bonus"].toInt();
    schedule = row["schedule"].toString();
    menu_group_uuid = row["menu_group_uuid"].toString();
    n_plus_one_quantity = row["n_plus_one_quantity"].toInt();
    is_to_all = row["is_to_all"].toBool();
    reward_is_to_all = row["reward_is_to_all"].toBool();
    reward_menu_group_uuid = row["reward_menu_group_uuid"].toString();
    is_replenishment_with_expense_bonus = row["is_replenishment_with_expense_bonus"].toBool();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
