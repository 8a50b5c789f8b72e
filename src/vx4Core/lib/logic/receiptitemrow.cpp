#include "logic/receiptitemrow.h"

#include "logic/viewrowreading.h"

#include <QByteArray>
#include <QVariant>

void ReceiptItemRow::fromQuery(const QSqlQuery &query)
{
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
    id = value("id").toInt();
    uuid = value("uuid").toString();
    order_uuid = value("order_uuid").toString();
    receipt_uuid = value("receipt_uuid").toString();
    menu_id = value("menu_id").toInt();
    menu_price = value("menu_price").toInt();
    price = value("price").toInt();
    min_price = value("min_price").toInt();
    discount_id = value("discount_id").toInt();
    discount_amount = value("discount_amount").toInt();
    group_discount_receipt = value("group_discount_receipt").toInt();
    quantity = value("quantity").toDouble();
    expense_bonus = value("expense_bonus").toInt();
    total_price = value("total_price").toInt();
    comment = value("comment").toString();
    replenishment_bonus = value("replenishment_bonus").toInt();
    warehouse_writeoff_reason_uuid = value("warehouse_writeoff_reason_uuid").toString();
    recipe_id = value("recipe_id").toInt();
    recipe_price = value("recipe_price").toInt();
    recipe_name = value("recipe_name").toString();
    in_work = value("in_work").toBool();
    discount_base_percent = value("discount_base_percent").toInt();
    discount_base_sum = value("discount_base_sum").toInt();
    created_at = value("created_at").toLongLong();
    updated_at = value("updated_at").toLongLong();
    deleted_at = value("deleted_at").toLongLong();
    egais_status = value("egais_status").toString();
    egais_description = value("egais_description").toString();
    rr_status = value("rr_status").toString();
    rr_description = value("rr_description").toString();
    lmchz_status = value("lmchz_status").toString();
    lmchz_description = value("lmchz_description").toString();
    oism_status = value("oism_status").toString();
    oism_description = value("oism_description").toString();
    tspiot_status = value("tspiot_status").toString();
    tspiot_description = value("tspiot_description").toString();
    status = value("status").toString();
    is_free_price = value("is_free_price").toBool();
    name = value("name").toString();
    image = value("image").toString();
    icon = value("icon").toString();
    icon_color = value("icon_color").toString();
    is_bulk = value("is_bulk").toBool();
    measurement = value("measurement").toString();
    description = value("description").toString();
    allergens = value("allergens").toString();
    fat = value("fat").toString();
    compound = value("compound").toString();
    protein = value("protein").toString();
    carbohydrate = value("carbohydrate").toString();
    kilocalories = value("kilocalories").toString();
    legal_entity_uuid = value("legal_entity_uuid").toString();
    group_quantity = value("group_quantity").toDouble();
    total_by_menu_id = value("total_by_menu_id").toDouble();
    is_recipe_change = value("is_recipe_change").toBool();
    is_have_mod = value("is_have_mod").toBool();
    count_ready_items = value("count_ready_items").toInt();
    count_preparing_items = value("count_preparing_items").toInt();
    count_pending_items = value("count_pending_items").toInt();
    sale_specification = value("sale_specification").toString();
    uuids_array = ViewRowReading::jsonArray(query, QStringLiteral("uuids_array"));
    kpo_system_code = value("kpo_system_code").toInt();
    is_stopped = value("is_stopped").toBool();

    is_keg = ViewRowReading::isKeg(sale_specification);
    is_mark = ViewRowReading::isMarkedCode(kpo_system_code);
    is_strong_alcohol = ViewRowReading::isStrongAlcohol(sale_specification);
    is_light_alcohol = ViewRowReading::isLightAlcohol(sale_specification);

    markcode = QString::fromUtf8(QByteArray::fromBase64(value("markcode").toByteArray()));
    max_discount_percent = value("max_discount_percent").toFloat();
    is_promo = value("is_promo").toBool();
    menu_have_discount = value("menu_have_discount").toBool();
}
