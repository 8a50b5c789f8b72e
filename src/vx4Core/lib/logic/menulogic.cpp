#include "logic/menulogic.h"

#include "constants/goodsconstants.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString MENU_KEY = QStringLiteral(":key");

// The modifier groups that include the position (directly or through its
// category) and have no live rule excluding it; one row per including rule.
const QString APPLYING_GROUPS = QStringLiteral(
    " SELECT GROUP_CONCAT(r2.recipe_change_group_id, ',') AS recipe_groups"
    " FROM recipe_change_group_rule r2"
    " WHERE r2.recipe_change_group_id IN ("
    "   SELECT recipe_change_group_id FROM recipe_change_group_rule"
    "   GROUP BY recipe_change_group_id"
    "   HAVING COUNT(CASE WHEN exclude_menu_id = :excluded_menu AND deleted_at IS NULL THEN 1 END) = 0 )"
    " AND ( r2.include_menu_category_id = :category OR r2.include_menu_id = :included_menu)"
    " AND r2.deleted_at IS NULL");

SqlBinds groupBinds(int menuId, int categoryId)
{
    return {{QStringLiteral(":excluded_menu"), menuId},
            {QStringLiteral(":category"), categoryId},
            {QStringLiteral(":included_menu"), menuId}};
}
}

QString MenuLogic::promoKey(int menuId, int recipeId)
{
    return QStringLiteral("%1-%2").arg(menuId).arg(recipeId);
}

QFuture<Menu> MenuLogic::menu() const
{
    static const QString sql = QStringLiteral("SELECT * FROM menu WHERE id = :key");
    return AsyncSQLQuery::selectOne<Menu>(sql, {{MENU_KEY, m_id}});
}

QFuture<Nomenclature> MenuLogic::nomenclature() const
{
    static const QString sql = QStringLiteral(
        " SELECT nc.*  FROM nomenclature nc  LEFT JOIN menu m ON nc.id = m.nomenclature_id "
        " WHERE m.id = :key ");
    return AsyncSQLQuery::selectOne<Nomenclature>(sql, {{MENU_KEY, m_id}});
}

QFuture<KktPaymentObject> MenuLogic::kktPaymentObject() const
{
    static const QString sql = QStringLiteral(
        "SELECT kpo.* FROM `menu` m LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id"
        " WHERE m.id = :key");
    return AsyncSQLQuery::selectOne<KktPaymentObject>(sql, {{MENU_KEY, m_id}});
}

QFuture<TruesignGtin> MenuLogic::truesignGtin() const
{
    static const QString sql = QStringLiteral(
        " SELECT b.barcode AS gtin,"
        "    (SELECT COALESCE(SUM(btr.remain_quantity), 0)"
        "     FROM barcode_truesign_remain btr"
        "     WHERE btr.gtin = b.barcode"
        "       AND btr.legal_entity_uuid = m.legal_entity_uuid) AS remain_quantity"
        "  FROM menu m"
        "  JOIN barcode b ON b.menu_id = m.id"
        "    OR (m.nomenclature_id > 0 AND b.nomenclature_id = m.nomenclature_id)"
        "  WHERE m.id = :key AND b.deleted_at IS NULL AND b.from_truesign = 1"
        "  ORDER BY COALESCE(b.menu_id = m.id, 0) DESC, b.is_main DESC, b.id"
        "  LIMIT 1");
    return AsyncSQLQuery::read<TruesignGtin>(sql, {{MENU_KEY, m_id}}, [](QSqlQuery &query) {
        TruesignGtin gtin;
        if (AsyncSQLQuery::nextRow(query)) {
            gtin.gtin = query.value(QStringLiteral("gtin")).toString();
            gtin.remain_quantity = query.value(QStringLiteral("remain_quantity")).toDouble();
        }
        return gtin;
    });
}

QFuture<Menu> MenuLogic::byNomenclature(int nomenclatureId) const
{
    static const QString sql = QStringLiteral(" SELECT * FROM menu WHERE nomenclature_id = :nomenclature_id ");
    return AsyncSQLQuery::selectOne<Menu>(sql, {{QStringLiteral(":nomenclature_id"), nomenclatureId}});
}

QFuture<Discount> MenuLogic::discountMenu(int recipeId) const
{
    // The discount's columns come first in the row, so the entity reads its own.
    static const QString sql =
        QStringLiteral(
            " SELECT * FROM discount d LEFT JOIN menu_group_rule mgr"
            " ON (mgr.owner_uuid =  d.menu_group_uuid  AND mgr.owner_type = 'menu')"
            "  OR (mgr.owner_uuid = d.uuid  AND mgr.owner_type IN ('discount', 'n_plus_one_reward'))"
            "    LEFT JOIN menu m ON m.uuid = mgr.menu_uuid LEFT JOIN recipe r ON r.uuid = mgr.recipe_uuid "
            " WHERE d.type = '%1'  AND d.deleted_at IS NULL "
            " AND m.id = :key AND (r.id = :recipe_id OR 0 = :any_recipe) LIMIT 1")
            .arg(DiscountType::N_PLUS_ONE);
    return AsyncSQLQuery::selectOne<Discount>(
        sql, {{MENU_KEY, m_id}, {QStringLiteral(":recipe_id"), recipeId}, {QStringLiteral(":any_recipe"), recipeId}});
}

QFuture<QString> MenuLogic::groupsRecipeChange(int menuCategoryId) const
{
    static const QString sql = APPLYING_GROUPS + QLatin1Char(';');
    return AsyncSQLQuery::read<QString>(sql, groupBinds(m_id, menuCategoryId), [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("recipe_groups")).toString() : QString();
    });
}

QFuture<bool> MenuLogic::isMod(int menuCategoryId) const
{
    static const QString sql =
        QStringLiteral(
            "SELECT  CASE  WHEN COUNT(r.nomenclature_id) > 0 AND recipe_groups IS NOT NULL"
            " AND recipe_groups <> '' THEN true  ELSE false  END AS is_mod"
            " FROM recipe r   LEFT JOIN menu m ON r.nomenclature_id = m.nomenclature_id"
            " LEFT JOIN (%1) AS aggregated_groups ON true"
            "     WHERE m.id = :key;")
            .arg(APPLYING_GROUPS);
    SqlBinds binds = groupBinds(m_id, menuCategoryId);
    binds.append(qMakePair(MENU_KEY, QVariant(m_id)));
    return AsyncSQLQuery::read<bool>(sql, binds, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("is_mod")).toBool();
    });
}

QFuture<QMultiMap<QString, int>> MenuLogic::menusPromo() const
{
    static const QString sql =
        QStringLiteral(
            " SELECT DISTINCT m.id AS menu_id, COALESCE(r.id, 0) AS recipe_id, "
            " COALESCE(d.id, d_wg.id) AS discount_id "
            " FROM 'menu_group_rule' mgr "
            " LEFT JOIN discount d ON d.menu_group_uuid = mgr.owner_uuid AND mgr.owner_type = 'menu' "
            " AND d.type = '%1' AND d.deleted_at IS NULL "
            " LEFT JOIN discount d_wg ON d_wg.uuid = mgr.owner_uuid AND mgr.owner_type = 'discount' "
            " AND d_wg.type = '%1' AND d_wg.deleted_at IS NULL "
            " LEFT JOIN menu m ON m.uuid = mgr.menu_uuid "
            " LEFT JOIN recipe r ON r.uuid = mgr.recipe_uuid "
            " WHERE mgr.owner_type IN ('menu', 'discount') AND mgr.is_include = true "
            " AND mgr.deleted_at IS NULL "
            " AND COALESCE(d.id, d_wg.id) IS NOT NULL AND m.id IS NOT NULL ")
            .arg(DiscountType::N_PLUS_ONE);
    return AsyncSQLQuery::read<QMultiMap<QString, int>>(sql, {}, [](QSqlQuery &query) {
        QMultiMap<QString, int> promo;
        while (AsyncSQLQuery::nextRow(query)) {
            const int recipeId = query.value(QStringLiteral("recipe_id")).toInt();
            const int menuId = query.value(QStringLiteral("menu_id")).toInt();
            promo.insert(promoKey(menuId, recipeId), query.value(QStringLiteral("discount_id")).toInt());
        }
        return promo;
    });
}

QFuture<QList<QString>> MenuLogic::promoByDiscount(int discountId) const
{
    static const QString sql =
        QStringLiteral(
            " SELECT m.id AS menu_id, COALESCE(r.id, 0) AS recipe_id FROM 'menu_group_rule' mgr "
            " LEFT JOIN discount d ON d.menu_group_uuid= mgr.owner_uuid AND mgr.owner_type  = 'menu' "
            " LEFT JOIN discount d_wg ON d_wg.uuid= mgr.owner_uuid  AND mgr.owner_type  = 'discount' "
            " LEFT JOIN menu m ON mgr.menu_uuid = m.uuid "
            " LEFT JOIN recipe r ON r.uuid = mgr.recipe_uuid "
            " WHERE  mgr.owner_type in('menu','discount')  AND mgr.is_include = true"
            " AND  mgr.deleted_at IS NULL"
            " AND ( (d.type = '%1' AND d.deleted_at IS NULL AND d.id = :group_discount"
            "  AND mgr.owner_type = 'menu' )"
            " OR (d_wg.type = '%1' AND d_wg.deleted_at IS NULL AND d_wg.id = :own_discount"
            " AND  mgr.owner_type  = 'discount'))")
            .arg(DiscountType::N_PLUS_ONE);
    return AsyncSQLQuery::read<QList<QString>>(
        sql, {{QStringLiteral(":group_discount"), discountId}, {QStringLiteral(":own_discount"), discountId}},
        [](QSqlQuery &query) {
            QList<QString> keys;
            while (AsyncSQLQuery::nextRow(query)) {
                const int recipeId = query.value(QStringLiteral("recipe_id")).toInt();
                const int menuId = query.value(QStringLiteral("menu_id")).toInt();
                keys.append(promoKey(menuId, recipeId));
            }
            return keys;
        });
}
