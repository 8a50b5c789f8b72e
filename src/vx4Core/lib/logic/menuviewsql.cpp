#include "logic/menuviewsql.h"

namespace MenuViewSql {

namespace {
// One side of the N+1 facts: the link rows, their distinct quantities as an
// ordered array (a window, since SQLite 3.40 has no ORDER BY inside an
// aggregate call) and the per-position marks.
QString nPlusOneSide(const QString &name, const QString &links)
{
    return QStringLiteral(R"(
%1_links AS MATERIALIZED (%2),
%1_quantities AS (
  SELECT DISTINCT menu_uuid,
    json_group_array(quantity) OVER (PARTITION BY menu_uuid ORDER BY quantity
      ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS n_plus_one_quantities
  FROM (SELECT DISTINCT menu_uuid, quantity FROM %1_links WHERE quantity IS NOT NULL)),
%1 AS (
  SELECT l.menu_uuid,
    COALESCE(q.n_plus_one_quantities, '[]') AS n_plus_one_quantities,
    CASE WHEN COUNT(DISTINCT l.discount_id) > 0 THEN 1 ELSE 0 END AS have_discount,
    CASE WHEN COUNT(DISTINCT l.reward_id) > 0 THEN 1 ELSE 0 END AS have_rewards
  FROM %1_links l LEFT JOIN %1_quantities q ON q.menu_uuid = l.menu_uuid
  GROUP BY l.menu_uuid))")
        .arg(name, links);
}
}

const QString &modificationCheckCte()
{
    static const QString sql = QStringLiteral(R"(
menu_modification_check AS (
  SELECT m.id AS menu_id,
    CASE WHEN EXISTS (
      SELECT 1 FROM recipe_change_group_rule rcgr
      WHERE rcgr.deleted_at IS NULL
        AND (rcgr.include_menu_id = m.id OR rcgr.include_menu_category_id = m.category_id)
        AND NOT EXISTS (SELECT 1 FROM recipe_change_group_rule rcgr_exclude
          WHERE rcgr_exclude.recipe_change_group_id = rcgr.recipe_change_group_id
            AND rcgr_exclude.exclude_menu_id = m.id
            AND rcgr_exclude.deleted_at IS NULL)
        AND EXISTS (SELECT 1 FROM recipe_change rc
          WHERE rc.recipe_change_group_id = rcgr.recipe_change_group_id
            AND rc.deleted_at IS NULL AND rc.is_active = true))
    THEN true ELSE false END AS is_mod
  FROM menu m WHERE m.deleted_at IS NULL AND m.is_active))");
    return sql;
}

const QString &nPlusOneCtes()
{
    static const QString sql =
        nPlusOneSide(QStringLiteral("discounts_agg"), QStringLiteral(R"(
  SELECT m2.uuid AS menu_uuid, d.id AS discount_id, d.n_plus_one_quantity AS quantity,
    rd.id AS reward_id
  FROM menu m2
  LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid
    AND mgr.owner_type = 'menu' AND mgr.deleted_at IS NULL AND mgr.is_include = true
  LEFT JOIN discount d ON (d.menu_group_uuid = mgr.owner_uuid OR d.is_to_all = true)
    AND d.type = 'n_plus_one' AND d.deleted_at IS NULL
  LEFT JOIN discount rd ON rd.reward_menu_group_uuid = mgr.owner_uuid
    AND rd.type = 'n_plus_one' AND rd.deleted_at IS NULL
  WHERE m2.deleted_at IS NULL AND m2.is_active)"))
        + QStringLiteral(",")
        + nPlusOneSide(QStringLiteral("discounts_agg_without_group"), QStringLiteral(R"(
  SELECT m2.uuid AS menu_uuid, d.id AS discount_id, d.n_plus_one_quantity AS quantity,
    rd.id AS reward_id
  FROM menu m2
  LEFT JOIN menu_group_rule mgr ON mgr.menu_uuid = m2.uuid
    AND mgr.owner_type IN ('discount', 'n_plus_one_reward')
    AND mgr.deleted_at IS NULL AND mgr.is_include = true
  LEFT JOIN discount d ON (d.uuid = mgr.owner_uuid OR d.is_to_all = true)
    AND mgr.owner_type = 'discount' AND d.type = 'n_plus_one' AND d.deleted_at IS NULL
  LEFT JOIN discount rd ON (rd.uuid = mgr.owner_uuid OR rd.is_to_all = true)
    AND rd.type = 'n_plus_one' AND mgr.owner_type = 'n_plus_one_reward'
    AND rd.deleted_at IS NULL
  WHERE m2.deleted_at IS NULL AND m2.is_active)"));
    return sql;
}

const QString &nPlusOneColumns()
{
    static const QString sql = QStringLiteral(R"(
  CASE WHEN da.n_plus_one_quantities = '[]' THEN da_wg.n_plus_one_quantities
    ELSE da.n_plus_one_quantities END AS n_plus_one_quantities,
  CASE WHEN da.have_discount = 1 OR da_wg.have_discount = 1 THEN 1 ELSE 0 END AS have_discount,
  CASE WHEN da.have_rewards = 1 OR da_wg.have_rewards = 1 THEN 1 ELSE 0 END AS have_rewards)");
    return sql;
}

const QString &menuColumns()
{
    static const QString sql = QStringLiteral(R"(
  m.id, m.uuid, m.category_id, m.legal_entity_uuid, m.name, m.vat, m.taxation, m.price,
  m.is_bulk, m.is_active, m.sort_position, m.department_id, m.image, m.icon, m.icon_color,
  m.created_at, m.updated_at, m.deleted_at, m.measurement, m.description, m.compound,
  m.allergens, m.carbohydrate, m.fat, m.protein, m.kilocalories,
  COALESCE(ric.item_count, 0) AS count, kpo.system_code, m.nomenclature_id,
  m.kkt_payment_object_id,
  COALESCE(rc.recipe_count, 0) AS count_recipe,
  COALESCE(mmc.is_mod AND rc.recipe_count > 0, false) AS is_mod,
  n.sale_specification, n.type, kg.keg_quantity, kg.keg_used_quantity,
  m.is_favorite, m.is_stopped, m.stopped_comment, m.is_free_price,)");
    return sql;
}

const QString &menuFactJoins()
{
    static const QString sql = QStringLiteral(R"(
LEFT JOIN (
  SELECT ri.menu_id, COUNT(ri.uuid) AS item_count FROM receipt_item ri
  WHERE ri.deleted_at IS NULL AND ri.return_uuid IS NULL
    AND ri.receipt_uuid IN (SELECT uuid FROM receipt WHERE order_uuid = :order_uuid)
  GROUP BY ri.menu_id) ric ON ric.menu_id = m.id AND m.is_bulk = 0
LEFT JOIN (
  SELECT nomenclature_id, COUNT(id) AS recipe_count FROM recipe
  GROUP BY nomenclature_id) rc ON m.nomenclature_id = rc.nomenclature_id
LEFT JOIN (
  SELECT k.menu_id, SUM(k.quantity) AS keg_quantity, SUM(k.used_quantity) AS keg_used_quantity
  FROM keg k WHERE k.tap_id IS NOT NULL AND k.deleted_at IS NULL
  GROUP BY k.menu_id) kg ON kg.menu_id = m.id
LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id
LEFT JOIN menu_modification_check mmc ON m.id = mmc.menu_id
LEFT JOIN nomenclature n ON n.id = m.nomenclature_id)");
    return sql;
}

}
