#include "logic/menupositionrow.h"

#include <QVariant>

void MenuPositionRow::fromQuery(const QSqlQuery &query)
{
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
    id = value("id").toInt();
    uuid = value("uuid").toString();
    category_id = value("category_id").toInt();
    legal_entity_uuid = value("legal_entity_uuid").toString();
    name = value("name").toString();
    vat = value("vat").toString();
    taxation = value("taxation").toString();
    price = value("price").toInt();
    is_bulk = value("is_bulk").toBool();
    is_active = value("is_active").toBool();
    is_mod = value("is_mod").toBool();
    is_free_price = value("is_free_price").toBool();
    sort_position = value("sort_position").toInt();
    department_id = value("department_id").toInt();
    image = value("image").toString();
    icon = value("icon").toString();
    icon_color = value("icon_color").toString();
    created_at = value("created_at").toULongLong();
    updated_at = value("updated_at").toULongLong();
    deleted_at = value("deleted_at").toULongLong();
    measurement = value("measurement").toString();
    description = value("description").toString();
    compound = value("compound").toString();
    allergens = value("allergens").toString();
    carbohydrate = value("carbohydrate").toDouble();
    fat = value("fat").toDouble();
    protein = value("protein").toDouble();
    kilocalories = value("kilocalories").toDouble();
    count = value("count").toInt();
    system_code = value("system_code").toInt();
    kkt_payment_object_id = value("kkt_payment_object_id").toInt();
    count_recipe = value("count_recipe").toInt();
    sale_specification = value("sale_specification").toString();
    type = value("type").toString();
    keg_quantity = value("keg_quantity").toDouble();
    keg_used_quantity = value("keg_used_quantity").toDouble();
    is_favorite = value("is_favorite").toBool();
    is_stopped = value("is_stopped").toBool();
    stopped_comment = value("stopped_comment").toString();
}
