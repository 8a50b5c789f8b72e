#include "logic/rewardsitemrow.h"

#include "logic/viewrowreading.h"

#include <QVariant>

void RewardsItemRow::fromQuery(const QSqlQuery &query)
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
    rewards_discount_id = value("rewards_discount_id").toInt();
    group_name_buy = value("group_name_buy").toString();
    group_name_reward = value("group_name_reward").toString();
    discount_name = value("discount_name").toString();
    have_discount = value("have_discount").toBool();
    have_rewards = value("have_rewards").toBool();
    n_plus_one_quantity = value("n_plus_one_quantity").toDouble();
    percent = value("percent").toInt();
    sum = value("sum").toInt();
    group_uuid_buy = value("group_uuid_buy").toString();
    is_to_all = value("is_to_all").toBool();
}

QJsonObject RewardsItemRow::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("categoryId"), category_id);
    json.insert(QStringLiteral("legalEntityUuid"), legal_entity_uuid);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("vat"), vat);
    json.insert(QStringLiteral("taxation"), taxation);
    json.insert(QStringLiteral("price"), price);
    json.insert(QStringLiteral("isBulk"), is_bulk);
    json.insert(QStringLiteral("isActive"), is_active);
    json.insert(QStringLiteral("sort_position"), sort_position);
    json.insert(QStringLiteral("department_id"), department_id);
    json.insert(QStringLiteral("image"), image);
    json.insert(QStringLiteral("icon"), icon);
    json.insert(QStringLiteral("iconColor"), icon_color);
    json.insert(QStringLiteral("created_at"), qint64(created_at));
    json.insert(QStringLiteral("updated_at"), qint64(updated_at));
    json.insert(QStringLiteral("deleted_at"), qint64(deleted_at));
    json.insert(QStringLiteral("measurement"), measurement);
    json.insert(QStringLiteral("description"), description);
    json.insert(QStringLiteral("compound"), compound);
    json.insert(QStringLiteral("allergens"), allergens);
    json.insert(QStringLiteral("carbohydrate"), carbohydrate);
    json.insert(QStringLiteral("fat"), fat);
    json.insert(QStringLiteral("protein"), protein);
    json.insert(QStringLiteral("kilocalories"), kilocalories);
    json.insert(QStringLiteral("count"), count);
    json.insert(QStringLiteral("system_code"), system_code);
    json.insert(QStringLiteral("paymentObjectCode"), kkt_payment_object_id);
    json.insert(QStringLiteral("countRecipe"), count_recipe);
    json.insert(QStringLiteral("isMod"), is_mod);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("saleSpecification"), sale_specification);
    json.insert(QStringLiteral("kegQuantity"), keg_quantity);
    json.insert(QStringLiteral("kegUsedQuantity"), keg_used_quantity);
    json.insert(QStringLiteral("isFavorite"), is_favorite);
    json.insert(QStringLiteral("isStopped"), is_stopped);
    json.insert(QStringLiteral("stopped_comment"), stopped_comment);
    json.insert(QStringLiteral("isFreePrice"), is_free_price);
    json.insert(QStringLiteral("haveDiscount"), have_discount);
    json.insert(QStringLiteral("haveRewards"), have_rewards);
    json.insert(QStringLiteral("nPlusOneQuantity"), n_plus_one_quantity);
    json.insert(QStringLiteral("groupName"), group_name_reward);
    json.insert(QStringLiteral("discountName"), discount_name);
    json.insert(QStringLiteral("sum"), sum);
    json.insert(QStringLiteral("percent"), percent);
    json.insert(QStringLiteral("rewardDiscountId"), rewards_discount_id);
    json.insert(QStringLiteral("isKeg"), ViewRowReading::isKeg(sale_specification));
    json.insert(QStringLiteral("isStrongAlcohol"), ViewRowReading::isStrongAlcohol(sale_specification));
    json.insert(QStringLiteral("isMark"), ViewRowReading::isMarkedCode(system_code));
    json.insert(QStringLiteral("groupUuidBuy"), group_uuid_buy);
    json.insert(QStringLiteral("isToAll"), is_to_all);
    return json;
}
