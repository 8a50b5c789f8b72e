#include "logic/receiptitemlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString RECEIPTITEM_KEY = QStringLiteral(":key");
}

QFuture<ReceiptItem> ReceiptItemLogic::item() const
{
    static const QString sql = QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.uuid = :key");
    return AsyncSQLQuery::selectOne<ReceiptItem>(sql, {{RECEIPTITEM_KEY, LogicSql::text(m_uuid)}});
}

QFuture<ReceiptItem> ReceiptItemLogic::byReturnItem(const QString &uuid) const
{
    static const QString sql =
        QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.return_uuid = :uuid");
    return AsyncSQLQuery::selectOne<ReceiptItem>(sql, {{QStringLiteral(":uuid"), LogicSql::text(uuid)}});
}

QFuture<bool> ReceiptItemLogic::isContainsCode(const QString &markcode) const
{
    // NULL return_uuids are left out of the inner list: NOT IN with a NULL
    // in it would never be true.
    static const QString sql = QStringLiteral(
        " SELECT CASE  WHEN EXISTS ( SELECT 1 FROM receipt_item WHERE markcode = :markcode "
        " AND deleted_at IS NULL AND uuid NOT IN (SELECT return_uuid FROM receipt_item"
        " WHERE  deleted_at IS NULL AND return_uuid IS NOT NULL ) AND return_uuid IS NULL  )"
        " THEN TRUE  ELSE FALSE END AS result;");
    return AsyncSQLQuery::read<bool>(
        sql, {{QStringLiteral(":markcode"), LogicSql::text(markcode)}}, [](QSqlQuery &query) {
            return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("result")).toBool();
        });
}

QFuture<QList<ReceiptItem>> ReceiptItemLogic::itemsByDiscountParentUuids(const QStringList &uuids) const
{
    SqlBinds binds;
    const QString sql =
        QStringLiteral("SELECT * FROM receipt_item WHERE discount_parent_receipt_item_uuid IN (%1)"
                       " AND deleted_at IS NULL")
            .arg(LogicSql::inList(QStringLiteral("parent"), uuids, binds));
    return AsyncSQLQuery::select<ReceiptItem>(sql, binds);
}

QFuture<KegAction> ReceiptItemLogic::kegAction() const
{
    static const QString sql =
        QStringLiteral(" SELECT * FROM keg_action ka WHERE receipt_item_uuid = :key");
    return AsyncSQLQuery::selectOne<KegAction>(sql, {{RECEIPTITEM_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptItem>> ReceiptItemLogic::listByUuids(const QStringList &uuids) const
{
    SqlBinds binds;
    const QString sql =
        QStringLiteral("SELECT * FROM receipt_item WHERE uuid IN (%1) ORDER BY created_at DESC")
            .arg(LogicSql::inList(QStringLiteral("uuid"), uuids, binds));
    return AsyncSQLQuery::select<ReceiptItem>(sql, binds);
}

QFuture<int> ReceiptItemLogic::nomenclatureId() const
{
    static const QString sql = QStringLiteral(
        " SELECT m.nomenclature_id FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id "
        " WHERE ri.uuid = :key");
    return AsyncSQLQuery::read<int>(sql, {{RECEIPTITEM_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("nomenclature_id")).toInt() : 0;
    });
}

QFuture<QList<ReceiptItemRecipeChange>> ReceiptItemLogic::receiptItemRecipeChanges() const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM receipt_item_recipe_change WHERE receipt_item_uuid = :key AND deleted_at IS NULL ");
    return AsyncSQLQuery::select<ReceiptItemRecipeChange>(sql, {{RECEIPTITEM_KEY, LogicSql::text(m_uuid)}});
}
