#include "logic/rewardsitemrow.h"

#include "logic/viewrowreading.h"

#include <QVariant>

void RewardsItemRow::fromQuery(const QSqlQuery &query)
{
    MenuPositionRow::fromQuery(query);
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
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
