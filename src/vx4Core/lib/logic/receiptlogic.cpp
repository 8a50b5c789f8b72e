#include "logic/receiptlogic.h"

#include "constants/goodsconstants.h"
#include "constants/receiptconstants.h"
#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString RECEIPT_KEY = QStringLiteral(":key");

// existItem() used to take SQL literals ('uuid'); a quoted element is
// unwrapped so such callers keep working now that the values are bound.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        return value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return value;
}

int countOf(QSqlQuery &query, const QString &column)
{
    return AsyncSQLQuery::nextRow(query) ? query.value(column).toInt() : 0;
}
}

QFuture<Receipt> ReceiptLogic::receipt() const
{
    static const QString sql = QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.uuid = :key");
    return AsyncSQLQuery::selectOne<Receipt>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptItem>> ReceiptLogic::items() const
{
    static const QString sql = QStringLiteral(
        " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
        " WHERE r.uuid = :key AND ri.deleted_at IS NULL");
    return AsyncSQLQuery::select<ReceiptItem>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<Order> ReceiptLogic::order() const
{
    // The order's columns come first, so shared names (id, uuid, is_paid ...) are the order's.
    static const QString sql = QStringLiteral(
        "SELECT * FROM `order` o JOIN receipt r ON o.uuid = r.order_uuid WHERE r.uuid = :key");
    return AsyncSQLQuery::selectOne<Order>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<LegalEntity> ReceiptLogic::legalEntity() const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM `legal_entity` le JOIN receipt r ON r.legal_entity_uuid = le.uuid"
        " WHERE r.uuid = :key");
    return AsyncSQLQuery::selectOne<LegalEntity>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptPayment>> ReceiptLogic::listPayment() const
{
    static const QString sql = QStringLiteral(
        " SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
        " WHERE r.uuid = :key AND rp.deleted_at IS NULL");
    return AsyncSQLQuery::select<ReceiptPayment>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<ReceiptFiscal> ReceiptLogic::receiptFiscal() const
{
    static const QString sql = QStringLiteral(
        " SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
        " WHERE r.uuid = :key ORDER BY created_at DESC LIMIT 1;");
    return AsyncSQLQuery::selectOne<ReceiptFiscal>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Menu>> ReceiptLogic::menus() const
{
    static const QString sql = QStringLiteral(
        " SELECT m.* FROM menu m  JOIN receipt_item ri ON m.id = ri.menu_id WHERE ri.receipt_uuid = :key ");
    return AsyncSQLQuery::read<QList<Menu>>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        QList<Menu> menus;
        while (AsyncSQLQuery::nextRow(query)) {
            Menu menu;
            menu.fromQuery(query);
            if (!menu.uuid.isEmpty())
                menus.append(menu);
        }
        return menus;
    });
}

QFuture<Receipt> ReceiptLogic::search(const QString &orderUuid, const QString &legalEntityUuid,
                                      const QString &taxation) const
{
    static const QString sql =
        QStringLiteral(" SELECT r.*  FROM receipt r  LEFT JOIN 'order' o ON o.uuid = r.order_uuid "
                       " WHERE r.order_uuid = :order_uuid "
                       "   AND COALESCE(r.legal_entity_uuid, '') = :legal_entity_uuid "
                       "   AND COALESCE(r.taxation, '') = :taxation "
                       "   AND r.is_paid = 0 "
                       "   AND r.type = CASE WHEN %1 THEN '%2' ELSE '%3' END "
                       " ORDER BY (r.deleted_at IS NULL) DESC, r.rowid DESC;")
            .arg(LogicSql::noValue(QStringLiteral("o.shift_uuid")), ReceiptType::PRE_PAYMENT,
                 ReceiptType::FULL);
    return AsyncSQLQuery::selectOne<Receipt>(
        sql, {{QStringLiteral(":order_uuid"), LogicSql::text(orderUuid)},
              {QStringLiteral(":legal_entity_uuid"), LogicSql::text(legalEntityUuid)},
              {QStringLiteral(":taxation"), LogicSql::text(taxation)}});
}

QFuture<int> ReceiptLogic::countInWork(int menuId) const
{
    static const QString sql = QStringLiteral(
        " SELECT COUNT(*) AS count_in_work FROM receipt_item WHERE receipt_uuid = :key"
        " AND menu_id = :menu_id AND deleted_at IS NULL AND in_work = true;");
    return AsyncSQLQuery::read<int>(
        sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":menu_id"), menuId}},
        [](QSqlQuery &query) { return countOf(query, QStringLiteral("count_in_work")); });
}

QFuture<bool> ReceiptLogic::existItem(const QStringList &uuids) const
{
    SqlBinds binds{{RECEIPT_KEY, LogicSql::text(m_uuid)}};
    QStringList placeholders;
    for (qsizetype i = 0; i < uuids.size(); ++i) {
        placeholders << QStringLiteral(":item%1").arg(i);
        binds.append(qMakePair(placeholders.last(), QVariant(LogicSql::text(unquoted(uuids.at(i))))));
    }
    const QString sql =
        QStringLiteral(" SELECT CASE WHEN EXISTS ( SELECT 1 FROM receipt_item "
                       " WHERE receipt_uuid = :key AND deleted_at IS NULL AND uuid NOT IN (%1) )"
                       " THEN 1 ELSE 0 END AS is_exist;")
            .arg(placeholders.join(QStringLiteral(", ")));
    return AsyncSQLQuery::read<bool>(sql, binds, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("is_exist")).toBool();
    });
}

QFuture<QList<ReceiptItem>> ReceiptLogic::groupsItems(int menuId, int recipeId) const
{
    static const QString sql = QStringLiteral(
        " SELECT ri.*  FROM receipt_item ri  WHERE ri.receipt_uuid = :key  AND ri.menu_id = :menu_id "
        " AND (ri.recipe_id = :recipe_id OR 0 = :any_recipe) AND ri.deleted_at IS NULL "
        " ORDER BY created_at DESC;");
    return AsyncSQLQuery::select<ReceiptItem>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)},
                                                    {QStringLiteral(":menu_id"), menuId},
                                                    {QStringLiteral(":recipe_id"), recipeId},
                                                    {QStringLiteral(":any_recipe"), recipeId}});
}

QFuture<bool> ReceiptLogic::hasBlockItems() const
{
    static const QString sql = QStringLiteral(
        " SELECT COUNT(*) as count FROM 'receipt' r  LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid"
        " WHERE r.uuid = :key  AND ri.egais_status = 'blocked'  AND ri.deleted_at IS NULL");
    return AsyncSQLQuery::read<bool>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return countOf(query, QStringLiteral("count")) > 0;
    });
}

QFuture<bool> ReceiptLogic::needEgais() const
{
    static const QString sql =
        QStringLiteral(" SELECT COUNT(*) AS count FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id"
                       " LEFT JOIN nomenclature n ON n.id = m.nomenclature_id "
                       " WHERE receipt_uuid = :key AND n.sale_specification = '%1'")
            .arg(SaleSpecification::STRONG_ALCOHOL);
    return AsyncSQLQuery::read<bool>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return countOf(query, QStringLiteral("count")) > 0;
    });
}

QFuture<int> ReceiptLogic::prepaidAmount() const
{
    static const QString sql =
        QStringLiteral(
            " SELECT r.type,"
            "   (SELECT COALESCE(SUM(ri.total), 0) FROM receipt_item ri"
            "    WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL) AS items_total,"
            "   (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp"
            "    WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL) AS paid,"
            "   (SELECT COALESCE(SUM(ap.amount), 0) FROM receipt a"
            "    JOIN receipt_payment ap ON ap.receipt_uuid = a.uuid"
            "    WHERE a.order_uuid = r.order_uuid AND a.type IN ('%1', '%2')"
            "      AND a.is_paid = 1 AND a.deleted_at IS NULL AND ap.deleted_at IS NULL"
            "      AND COALESCE(a.legal_entity_uuid, '') = COALESCE(r.legal_entity_uuid, '')"
            "      AND COALESCE(a.taxation, '') = COALESCE(r.taxation, '')) AS advance"
            " FROM receipt r WHERE r.uuid = :key")
            .arg(ReceiptType::ADVANCE, ReceiptType::PRE_PAYMENT);
    return AsyncSQLQuery::read<int>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        if (!AsyncSQLQuery::nextRow(query) || query.value(QStringLiteral("type")).toString() != ReceiptType::FULL)
            return 0;
        const int advance = query.value(QStringLiteral("advance")).toInt();
        const int unpaid = query.value(QStringLiteral("items_total")).toInt()
                           - query.value(QStringLiteral("paid")).toInt();
        return qMax(0, qMin(advance, unpaid));
    });
}

QFuture<int> ReceiptLogic::returnedAmount() const
{
    static const QString sql =
        QStringLiteral(" SELECT COALESCE(SUM(rp.amount), 0) AS amount FROM receipt rr"
                       " JOIN receipt_payment rp ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL"
                       " WHERE rr.return_uuid = :key AND rr.type = '%1' AND rr.deleted_at IS NULL")
            .arg(ReceiptType::RETURN);
    return AsyncSQLQuery::read<int>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return countOf(query, QStringLiteral("amount"));
    });
}

QFuture<int> ReceiptLogic::totalItems() const
{
    static const QString sql = QStringLiteral(
        " SELECT SUM(ri.total) AS total FROM 'receipt_item' ri  WHERE ri.receipt_uuid = :key "
        " AND ri.deleted_at IS NULL ");
    return AsyncSQLQuery::read<int>(sql, {{RECEIPT_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return countOf(query, QStringLiteral("total"));
    });
}
