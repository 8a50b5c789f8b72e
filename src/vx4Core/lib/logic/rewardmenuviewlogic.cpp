#include "logic/rewardmenuviewlogic.h"

#include "logic/logicsql.h"
#include "logic/menuviewsql.h"
#include "shared/asyncsqlquery.h"

#include <QMap>
#include <QObject>

namespace {
// Every N+1 relation of each live menu position: through its menu groups,
// then through direct attachment to a discount (whose own uuid and name then
// stand for the buy and reward groups).
const QString &rewardLinksCte()
{
    static const QString sql = QStringLiteral(R"(
discounts_agg AS (
  SELECT m2.uuid AS menu_uuid, d.id AS discount_id, rd.name AS discount_name,
    rd.n_plus_one_quantity, rd.percent, rd.sum, rd.is_to_all,
    mg_b.uuid AS group_uuid_buy, mg_b.name AS group_name_buy, mg_r.name AS group_name_reward,
    CASE WHEN d.id IS NOT NULL THEN 1 ELSE 0 END AS have_discount,
    rd.id AS rewards_discount_id,
    CASE WHEN rd.id IS NOT NULL THEN 1 ELSE 0 END AS have_rewards
  FROM menu m2
  LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid
    AND mgr.owner_type = 'menu' AND mgr.deleted_at IS NULL AND mgr.is_include = true
  LEFT JOIN discount d ON d.menu_group_uuid = mgr.owner_uuid
    AND d.type = 'n_plus_one' AND d.deleted_at IS NULL
  LEFT JOIN discount rd ON (rd.reward_menu_group_uuid = mgr.owner_uuid OR rd.reward_is_to_all = true)
    AND rd.type = 'n_plus_one' AND rd.deleted_at IS NULL
  LEFT JOIN menu_group mg_b ON mg_b.uuid = rd.menu_group_uuid AND mg_b.deleted_at IS NULL
  LEFT JOIN menu_group mg_r ON mg_r.uuid = rd.reward_menu_group_uuid AND mg_r.deleted_at IS NULL
  WHERE m2.deleted_at IS NULL AND m2.is_active
  UNION ALL
  SELECT m2.uuid AS menu_uuid, d.id AS discount_id, rd.name AS discount_name,
    rd.n_plus_one_quantity, rd.percent, rd.sum, rd.is_to_all,
    rd.uuid AS group_uuid_buy, 'Конкретный товар' AS group_name_buy, rd.name AS group_name_reward,
    CASE WHEN d.id IS NOT NULL THEN 1 ELSE 0 END AS have_discount,
    rd.id AS rewards_discount_id,
    CASE WHEN rd.id IS NOT NULL THEN 1 ELSE 0 END AS have_rewards
  FROM menu m2
  LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid
    AND mgr.owner_type IN ('discount', 'n_plus_one_reward')
    AND mgr.deleted_at IS NULL AND mgr.is_include = true
  LEFT JOIN discount d ON d.uuid = mgr.owner_uuid AND d.type = 'n_plus_one'
    AND d.deleted_at IS NULL AND mgr.owner_type = 'discount'
  LEFT JOIN discount rd ON rd.uuid = mgr.owner_uuid AND rd.type = 'n_plus_one'
    AND rd.deleted_at IS NULL AND mgr.owner_type = 'n_plus_one_reward'
  WHERE m2.deleted_at IS NULL AND m2.is_active))");
    return sql;
}

QString buyGroupText(const RewardsItemRow &row)
{
    if (!row.group_name_buy.isEmpty())
        return row.group_name_buy;
    return row.is_to_all ? QObject::tr("Любой группы") : QObject::tr("Группа не выбрана");
}
}

QFuture<QList<RewardsRow>> RewardMenuViewLogic::rewardMenuView(const QString &orderUuid) const
{
    // One row per position and reward discount; when several relations give
    // the same pair, the discount's columns come from any one of them.
    static const QString sql =
        QStringLiteral("WITH ") + MenuViewSql::modificationCheckCte() + QStringLiteral(",")
        + rewardLinksCte() + QStringLiteral("\nSELECT ") + MenuViewSql::menuColumns()
        + QStringLiteral(R"(
  da.discount_id, da.n_plus_one_quantity, da.group_uuid_buy, da.group_name_reward,
  da.group_name_buy, da.percent, da.sum, da.is_to_all,
  COALESCE(da.have_discount, 0) AS have_discount, da.rewards_discount_id,
  COALESCE(da.have_rewards, 0) AS have_rewards, da.discount_name
FROM menu m)")
        + MenuViewSql::menuFactJoins() + QStringLiteral(R"(
LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid
WHERE m.deleted_at IS NULL AND m.is_active AND da.have_rewards
GROUP BY m.id, da.rewards_discount_id
ORDER BY COALESCE(m.sort_position, 2147483647), m.id, da.rewards_discount_id)");
    return AsyncSQLQuery::read<QList<RewardsRow>>(
        sql, {{QStringLiteral(":order_uuid"), LogicSql::text(orderUuid)}}, [](QSqlQuery &query) {
            QList<RewardsItemRow> rows;
            while (AsyncSQLQuery::nextRow(query)) {
                RewardsItemRow row;
                row.fromQuery(query);
                rows.append(row);
            }
            return group(rows);
        });
}

QString RewardMenuViewLogic::caption(const RewardsItemRow &row)
{
    // One pass: a discount name holding "%2" stays as it is.
    return QObject::tr("%1: купи %2 шт из '%3'")
        .arg(row.discount_name, QString::number(row.n_plus_one_quantity, 'g', 6), buyGroupText(row));
}

QList<RewardsRow> RewardMenuViewLogic::group(const QList<RewardsItemRow> &rows)
{
    QList<RewardsRow> groups;
    QMap<QString, int> indexByName; // a NULL name reads as empty: those rows share a group
    for (const RewardsItemRow &row : rows) {
        const auto found = indexByName.constFind(row.group_name_reward);
        if (found != indexByName.constEnd()) {
            groups[found.value()].items.append(row.toJson());
            continue;
        }
        RewardsRow group;
        group.caption = caption(row);
        group.items.append(row.toJson());
        group.isToAll = row.is_to_all;
        group.nPlusOneQuantity = row.n_plus_one_quantity;
        group.groupUuidBuy = row.group_uuid_buy;
        group.rewardDiscountId = row.rewards_discount_id;
        indexByName.insert(row.group_name_reward, groups.size());
        groups.append(group);
    }
    return groups;
}
