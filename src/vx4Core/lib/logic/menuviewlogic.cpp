#include "logic/menuviewlogic.h"

#include "logic/logicsql.h"
#include "logic/menuviewsql.h"
#include "shared/asyncsqlquery.h"

QFuture<QList<MenuRow>> MenuViewLogic::menuView(const QString &orderUuid) const
{
    static const QString sql =
        QStringLiteral("WITH ") + MenuViewSql::modificationCheckCte() + QStringLiteral(",")
        + MenuViewSql::nPlusOneCtes() + QStringLiteral("\nSELECT ") + MenuViewSql::menuColumns()
        + MenuViewSql::nPlusOneColumns() + QStringLiteral("\nFROM menu m")
        + MenuViewSql::menuFactJoins() + QStringLiteral(R"(
LEFT JOIN discounts_agg da ON m.uuid = da.menu_uuid
LEFT JOIN discounts_agg_without_group da_wg ON m.uuid = da_wg.menu_uuid
WHERE m.deleted_at IS NULL AND m.is_active
GROUP BY m.id
ORDER BY COALESCE(m.sort_position, 2147483647), m.id)");
    return AsyncSQLQuery::select<MenuRow>(sql, {{QStringLiteral(":order_uuid"), LogicSql::text(orderUuid)}});
}
