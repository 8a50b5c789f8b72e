#include "logic/tapmenuviewlogic.h"

#include "logic/menuviewsql.h"
#include "shared/asyncsqlquery.h"

QFuture<QList<TapMenuRow>> TapMenuViewLogic::tapMenuView() const
{
    static const QString sql = QStringLiteral("WITH ") + MenuViewSql::nPlusOneCtes()
        + QStringLiteral(R"(
SELECT t.id AS tap_id, t.name AS tap_name,
  k.id AS keg_id, k.uuid AS keg_uuid, k.quantity, k.menu_id AS keg_menu_id, k.used_quantity,
  k.markcode, k.rotted_at, min(k.rotted_at, k.expired_at) AS expired_min_date,
  m.price, m.name AS menu_name, m.legal_entity_uuid, m.description AS menu_description,
  m.measurement, m.is_bulk, m.kkt_payment_object_id, m.is_favorite, m.is_stopped,
  m.stopped_comment, n.sale_specification, n.type,)")
        + MenuViewSql::nPlusOneColumns() + QStringLiteral(R"(
FROM tap t
LEFT JOIN keg k ON k.tap_id = t.id AND k.deleted_at IS NULL AND k.quantity > k.used_quantity
LEFT JOIN menu m ON m.id = k.menu_id
LEFT JOIN nomenclature n ON n.id = m.nomenclature_id
LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid
LEFT JOIN discounts_agg_without_group da_wg ON m.uuid = da_wg.menu_uuid
WHERE t.deleted_at IS NULL)");
    return AsyncSQLQuery::select<TapMenuRow>(sql);
}
