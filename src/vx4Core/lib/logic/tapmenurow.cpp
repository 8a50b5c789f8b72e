#include "logic/tapmenurow.h"

#include "logic/viewrowreading.h"

#include <QVariant>

void TapMenuRow::fromQuery(const QSqlQuery &query)
{
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
    tap_id = value("tap_id").toString();
    tap_name = value("tap_name").toString();
    has_keg = !value("keg_id").isNull();
    if (!has_keg)
        return;
    is_bulk = value("is_bulk").toBool();
    is_favorite = value("is_favorite").toBool();
    is_stopped = value("is_stopped").toBool();
    kkt_payment_object_id = value("kkt_payment_object_id").toInt();
    keg_uuid = value("keg_uuid").toString();
    measurement = value("measurement").toString();
    menu_description = value("menu_description").toString();
    keg_menu_id = value("keg_menu_id").toInt();
    menu_name = value("menu_name").toString();
    price = value("price").toInt();
    quantity = value("quantity").toDouble();
    expired_min_date = value("expired_min_date").toLongLong();
    type = value("type").toString();
    sale_specification = value("sale_specification").toString();
    used_quantity = value("used_quantity").toDouble();
    have_discount = value("have_discount").toBool();
    have_rewards = value("have_rewards").toBool();
    n_plus_one_quantities = ViewRowReading::jsonArray(query, QStringLiteral("n_plus_one_quantities"));
}
