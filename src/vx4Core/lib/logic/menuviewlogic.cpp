#include "logic/menuviewlogic.h"

#include "logic/bindtext.h"
#include "logic/menuviewsql.h"
#include "shared/asyncsqlquery.h"

QFuture<QList<MenuRow>> MenuViewLogic::menuView(const QString &orderUuid) const
{
    static const QString sql =
        QStringLiteral("WITH ") + MenuViewSql::modificationCheckCte() + QStringLiteral(",")
        + MenuViewSql::nPlusOneCtes() + QStringLiteral("\nSELECT ") + MenuViewSql::menuColumns()
        + QStringLiteral(R"(
  COALESCE(ric.item_count, 0) AS count, kpo.system_code, m.nomenclature_id,
  m.kkt_payment_object_id,
  COALESCE(rc.recipe_count, 0) AS count_recipe,
  COALESCE(mmc.is_mod AND rc.recipe_count > 0, false) AS is_mod,
  n.sale_specification, n.type, kg.keg_quantity, kg.keg_used_quantity,
  m.is_favorite, m.is_stopped, m.stopped_comment, m.is_free_price,)")
        + MenuViewSql::nPlusOneColumns() + QStringLiteral("\nFROM menu m")
        + MenuViewSql::menuFactJoins() + QStringLiteral(R"(
LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id
LEFT JOIN menu_modification_check mmc ON m.id = mmc.menu_id
LEFT JOIN nomenclature n ON n.id = m.nomenclature_id
LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid
LEFT JOIN discounts_agg_without_group da_wg ON m.uuid = da_wg.menu_uuid
WHERE m.deleted_at IS NULL AND m.is_active
GROUP BY m.id
ORDER BY COALESCE(m.sort_position, 2147483647), m.id)");
    return AsyncSQLQuery::select<MenuRow>(sql, {{QStringLiteral(":order_uuid"), bindText(orderUuid)}});
}
