#include "logic/receiptitemviewlogic.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"
#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

#include <QJsonObject>

namespace {
const QString &discountCheckCtes()
{
    static const QString sql = QStringLiteral(R"(
menu_discount_check AS (
  SELECT mgr.menu_uuid,
    CASE WHEN COUNT(md.id) > 0 THEN 1 ELSE 0 END AS menu_have_discount
  FROM menu_group_rule mgr
  LEFT JOIN discount md ON md.menu_group_uuid = mgr.owner_uuid
    AND md.type = 'n_plus_one' AND md.deleted_at IS NULL
  WHERE mgr.owner_type = 'menu' AND mgr.deleted_at IS NULL AND mgr.is_include = true
  GROUP BY mgr.menu_uuid),
menu_discount_check_without_group AS (
  SELECT mgr.menu_uuid,
    CASE WHEN COUNT(md.id) > 0 THEN 1 ELSE 0 END AS menu_have_discount
  FROM menu_group_rule mgr
  LEFT JOIN discount md ON md.uuid = mgr.owner_uuid
    AND md.type = 'n_plus_one' AND md.deleted_at IS NULL
  WHERE mgr.owner_type IN ('discount', 'n_plus_one_reward') AND mgr.deleted_at IS NULL
    AND mgr.is_include = true
  GROUP BY mgr.menu_uuid))");
    return sql;
}

// The order's live items with what the row shows of their menu position;
// "%1" takes the receipt filter.
const QString &itemsOfOrder()
{
    static const QString sql = QStringLiteral(R"(
  o.uuid AS order_uuid, m.name, m.image, m.icon, m.icon_color, m.is_bulk, m.measurement,
  m.description, m.allergens, m.fat, m.compound, m.protein, m.carbohydrate, m.kilocalories,
  m.legal_entity_uuid, m.is_free_price, m.is_stopped, m.max_discount_percent,
  n.sale_specification, m.uuid AS menu_uuid, d.type AS discount_type,
  kpo.system_code AS kpo_system_code
FROM receipt_item ri
LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid
LEFT JOIN `order` o ON r.order_uuid = o.uuid
LEFT JOIN menu m ON ri.menu_id = m.id
LEFT JOIN nomenclature n ON m.nomenclature_id = n.id
LEFT JOIN discount d ON ri.discount_id = d.id
LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id
WHERE o.uuid = :order_uuid AND ri.deleted_at IS NULL %1)");
    return sql;
}

// Admits the items of unpaid pre-payment receipts of an order without shift
// and of full receipts of an order with one.
QString receiptFilter()
{
    return QStringLiteral(" AND ((%1 AND r.type = :pre_payment AND r.is_paid = 0)"
                          " OR (%2 AND r.type = :full)) ")
        .arg(LogicSql::noValue(QStringLiteral("o.shift_uuid")),
             LogicSql::hasValue(QStringLiteral("o.shift_uuid")));
}

// The outer selection's columns beyond the item's own, and its FROM: item
// rows "%1" taken from "%2".
QString itemFactsFrom(const QString &alias, const QString &source)
{
    static const QString sql = QStringLiteral(R"(
  (SELECT name FROM recipe WHERE id = %1.recipe_id) AS recipe_name,
  (SELECT SUM(ri2.quantity) FROM receipt_item ri2
     LEFT JOIN receipt r2 ON ri2.receipt_uuid = r2.uuid
     LEFT JOIN `order` o2 ON r2.order_uuid = o2.uuid
   WHERE ri2.menu_id = %1.menu_id AND o2.uuid = :order_uuid_total AND ri2.deleted_at IS NULL)
   AS total_by_menu_id,
  EXISTS (SELECT 1 FROM receipt_item_recipe_change rir
          WHERE rir.receipt_item_uuid = %1.uuid AND rir.deleted_at IS NULL) AS is_have_mod,
  CASE WHEN %1.discount_type = 'n_plus_one' THEN 1 ELSE 0 END AS is_promo,
  CASE WHEN mdc.menu_have_discount = 1 OR mdcwg.menu_have_discount = 1 THEN 1
    ELSE 0 END AS menu_have_discount
FROM %2 %1
LEFT JOIN menu_discount_check mdc ON mdc.menu_uuid = %1.menu_uuid
LEFT JOIN menu_discount_check_without_group mdcwg ON mdcwg.menu_uuid = %1.menu_uuid)");
    return sql.arg(alias, source);
}

// Items of a bulk position, recipe-changed items, marked goods and goods of a
// special sale kind stand alone; the rest group by menu position, price with
// recipe, base percent, discount and recipe. The uuid list is built by a
// window ordered by creation, since SQLite 3.40 takes no ORDER BY inside
// GROUP_CONCAT; its partitions are the groups of the outer GROUP BY.
const QString &groupedSql()
{
    static const QString sql = QStringLiteral("WITH ") + discountCheckCtes() + QStringLiteral(R"(,
view_items AS (
  SELECT ri.*,
    CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31
               OR kpo.system_code == 33 OR n.sale_specification != 'simple')
      THEN ri.uuid ELSE ri.menu_id END AS group_id,)") + itemsOfOrder() + QStringLiteral(R"(),
grouped_items AS (
  SELECT vi.*,
    '[' || group_concat('"' || vi.uuid || '"') OVER (
      PARTITION BY (vi.menu_price + vi.recipe_price), vi.discount_base_percent,
        vi.discount_id, vi.group_id, vi.recipe_id
      ORDER BY vi.created_at ASC
      ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) || ']' AS uuids_array
  FROM view_items vi)
SELECT
  SUM(gi.quantity) AS group_quantity, SUM(gi.total) AS total_price,
  CAST(SUM(gi.total) / SUM(gi.quantity) AS INTEGER) AS price,
  SUM(gi.discount_receipt) AS group_discount_receipt,
  SUM(CASE WHEN gi.status = 'ready' THEN gi.quantity ELSE 0 END) AS count_ready_items,
  SUM(CASE WHEN gi.status = 'preparing' THEN gi.quantity ELSE 0 END) AS count_preparing_items,
  SUM(CASE WHEN gi.status = 'pending' THEN gi.quantity ELSE 0 END) AS count_pending_items,
  gi.*,)")
        + itemFactsFrom(QStringLiteral("gi"), QStringLiteral("grouped_items"))
        + QStringLiteral(R"(
GROUP BY (gi.menu_price + gi.recipe_price), gi.discount_base_percent, gi.discount_id,
  gi.group_id, gi.recipe_id
ORDER BY MIN(gi.created_at) ASC)");
    return sql;
}

// Every admitted item on its own row, with no uuid list.
const QString &ungroupedSql()
{
    static const QString sql = QStringLiteral("WITH ") + discountCheckCtes() + QStringLiteral(R"(,
view_items AS (
  SELECT ri.*,)") + itemsOfOrder() + QStringLiteral(R"()
SELECT vi.*, vi.total AS total_price, vi.discount_receipt AS group_discount_receipt,
  vi.quantity AS group_quantity, NULL AS uuids_array,
  CASE WHEN vi.status = 'ready' THEN vi.quantity ELSE 0 END AS count_ready_items,
  CASE WHEN vi.status = 'preparing' THEN vi.quantity ELSE 0 END AS count_preparing_items,
  CASE WHEN vi.status = 'pending' THEN vi.quantity ELSE 0 END AS count_pending_items,)")
        + itemFactsFrom(QStringLiteral("vi"), QStringLiteral("view_items"))
        + QStringLiteral(R"(
ORDER BY vi.created_at ASC)");
    return sql;
}
}

QFuture<QList<ReceiptItemRow>> ReceiptItemViewLogic::receiptItemView(const QString &orderUuid,
                                                                     const AppEnv *env) const
{
    const bool grouped = env ? env->terminalConfig.get().is_group_receipt_item : true;
    const QString sql = (grouped ? groupedSql() : ungroupedSql()).arg(receiptFilter());
    const SqlBinds binds = {
        {QStringLiteral(":order_uuid"), LogicSql::text(orderUuid)},
        {QStringLiteral(":order_uuid_total"), LogicSql::text(orderUuid)},
        {QStringLiteral(":pre_payment"), ReceiptType::PRE_PAYMENT},
        {QStringLiteral(":full"), ReceiptType::FULL},
    };
    const ReceiptItemViewLogic logic = *this;
    return AsyncSQLQuery::read<QList<ReceiptItemRow>>(sql, binds, [logic, env](QSqlQuery &query) {
        const bool isHoreca = env && env->pointConfig.get().is_horeca;
        QList<ReceiptItemRow> rows;
        while (AsyncSQLQuery::nextRow(query)) {
            ReceiptItemRow row;
            row.fromQuery(query);
            // Runs on this worker's own connection and finishes inline; a
            // failure here fails the whole view.
            if (row.is_have_mod)
                row.modifiers = logic.arrayModifiers(row.uuid).result();
            row.is_horeca = isHoreca;
            rows.append(row);
        }
        return rows;
    });
}

QFuture<QJsonArray> ReceiptItemViewLogic::arrayModifiers(const QString &itemUuid) const
{
    if (itemUuid.isEmpty())
        return QtFuture::makeReadyFuture(QJsonArray());
    static const QString sql = QStringLiteral(R"(
SELECT rirc.id, rirc.price, rirc.quantity, rirc.uuid, rirc.is_removed,
  CASE WHEN rirc.is_removed = 1
    THEN COALESCE(n_removed.name || ' (' || r_removed.name || ')', n_removed.name)
    ELSE COALESCE(n.name || ' (' || r.name || ')', n.name) END AS name
FROM receipt_item_recipe_change rirc
LEFT JOIN recipe_change_to rct ON rirc.recipe_change_to_id = rct.id
LEFT JOIN nomenclature n ON rct.nomenclature_id = n.id
LEFT JOIN recipe r ON r.id = rct.nomenclature_recipe_id AND r.is_active = 1
LEFT JOIN nomenclature n_removed ON rirc.is_removed = 1
  AND n_removed.uuid = rirc.removed_nomenclature_uuid
LEFT JOIN recipe r_removed ON rirc.is_removed = 1
  AND r_removed.uuid = rirc.removed_nomenclature_recipe_uuid
WHERE rirc.receipt_item_uuid = :item_uuid AND rirc.deleted_at IS NULL
GROUP BY rirc.uuid
ORDER BY MIN(rirc.created_at), rirc.uuid)");
    return AsyncSQLQuery::read<QJsonArray>(
        sql, {{QStringLiteral(":item_uuid"), itemUuid}}, [](QSqlQuery &query) {
            QJsonArray modifiers;
            while (AsyncSQLQuery::nextRow(query)) {
                modifiers.append(QJsonObject{
                    {QStringLiteral("id"), query.value(QStringLiteral("id")).toInt()},
                    {QStringLiteral("uuid"), query.value(QStringLiteral("uuid")).toString()},
                    {QStringLiteral("recipeName"), query.value(QStringLiteral("name")).toString()},
                    {QStringLiteral("recipePrice"), query.value(QStringLiteral("price")).toInt()},
                    {QStringLiteral("quantity"), query.value(QStringLiteral("quantity")).toDouble()},
                    {QStringLiteral("isRemoved"), query.value(QStringLiteral("is_removed")).toBool()},
                });
            }
            return modifiers;
        });
}
