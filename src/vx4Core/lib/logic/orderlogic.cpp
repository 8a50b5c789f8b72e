#include "logic/orderlogic.h"

#include "constants/receiptconstants.h"
#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString ORDER_KEY = QStringLiteral(":key");

// The live items of the order's receipts; each item query adds its own terms.
const QString ITEMS_OF_ORDER = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
    " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = :key AND ri.deleted_at IS NULL");

const QString RECEIPTS_OF_ORDER = QStringLiteral(
    " SELECT r.*  FROM receipt r  LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = :key AND r.deleted_at IS NULL");

int flag(bool value)
{
    return value ? 1 : 0;
}
}

QFuture<Order> OrderLogic::order() const
{
    static const QString sql = QStringLiteral("SELECT * from `order` WHERE uuid = :key");
    return AsyncSQLQuery::selectOne<Order>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<OrderDelivery> OrderLogic::delivery() const
{
    static const QString sql = QStringLiteral("SELECT * FROM order_delivery WHERE order_uuid = :key");
    return AsyncSQLQuery::selectOne<OrderDelivery>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<TableBooking> OrderLogic::tableBooking() const
{
    static const QString sql = QStringLiteral(
        " SELECT * from `table_booking` WHERE  order_uuid = :key AND deleted_at IS NULL");
    return AsyncSQLQuery::selectOne<TableBooking>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QList<QString> &types) const
{
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)}};
    const QString sql = ITEMS_OF_ORDER + QStringLiteral(" AND r.type in (%1)")
                                             .arg(LogicSql::inList(QStringLiteral("type"), types, binds));
    return AsyncSQLQuery::select<ReceiptItem>(sql, binds);
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QString &type) const
{
    static const QString sql = ITEMS_OF_ORDER + QStringLiteral(" AND r.type = :type");
    return AsyncSQLQuery::select<ReceiptItem>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":type"), LogicSql::text(type)}});
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QString &type, bool isPaid) const
{
    static const QString sql =
        ITEMS_OF_ORDER + QStringLiteral(" AND r.type = :type AND r.is_paid = :is_paid");
    return AsyncSQLQuery::select<ReceiptItem>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)},
                                                    {QStringLiteral(":type"), LogicSql::text(type)},
                                                    {QStringLiteral(":is_paid"), flag(isPaid)}});
}

QFuture<QList<ReceiptItem>> OrderLogic::itemsByMenuId(int menuId, int recipeId) const
{
    static const QString sql =
        ITEMS_OF_ORDER
        + QStringLiteral(" AND ri.menu_id = :menu_id AND (ri.recipe_id = :recipe_id OR 0 = :any_recipe)");
    return AsyncSQLQuery::select<ReceiptItem>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)},
                                                    {QStringLiteral(":menu_id"), menuId},
                                                    {QStringLiteral(":recipe_id"), recipeId},
                                                    {QStringLiteral(":any_recipe"), recipeId}});
}

QFuture<QList<ReceiptItem>> OrderLogic::notReturnItems(const QList<QString> &types) const
{
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)}};
    const QString sql =
        QStringLiteral(
            " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
            " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
            " LEFT JOIN receipt_item ri2 ON ri2.return_uuid = ri.uuid AND ri2.deleted_at IS NULL"
            " WHERE o.uuid = :key AND ri.deleted_at IS NULL AND r.type in (%1) AND ri2.uuid IS NULL")
            .arg(LogicSql::inList(QStringLiteral("type"), types, binds));
    return AsyncSQLQuery::select<ReceiptItem>(sql, binds);
}

QFuture<QList<ReceiptItem>> OrderLogic::promoItems() const
{
    static const QString sql =
        ITEMS_OF_ORDER
        + QStringLiteral(" AND r.type = :type AND (r.is_paid = 0 OR COALESCE(o.client_uuid, '') = '')");
    return AsyncSQLQuery::select<ReceiptItem>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":type"), ReceiptType::FULL}});
}

QFuture<QString> OrderLogic::anyItemUuid(int menuId) const
{
    static const QString sql = QStringLiteral(
        " SELECT ri.uuid  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid"
        " WHERE ri.deleted_at IS NULL  AND r.order_uuid = :key AND ri.menu_id = :menu_id"
        " ORDER BY ri.created_at DESC LIMIT 1");
    return AsyncSQLQuery::read<QString>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":menu_id"), menuId}},
        [](QSqlQuery &query) {
            return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("uuid")).toString() : QString();
        });
}

QFuture<QString> OrderLogic::anyReceiptUuid(int menuId) const
{
    static const QString sql = QStringLiteral(
        " SELECT ri.receipt_uuid FROM receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid"
        " WHERE ri.menu_id = :menu_id AND ri.deleted_at IS NULL AND r.order_uuid = :key LIMIT 1;");
    return AsyncSQLQuery::read<QString>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":menu_id"), menuId}},
        [](QSqlQuery &query) {
            return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("receipt_uuid")).toString() : QString();
        });
}

QFuture<int> OrderLogic::receiptItemCount() const
{
    static const QString sql = QStringLiteral(
        "SELECT  count(ri.uuid) AS count  FROM  'order' o "
        " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
        " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
        " WHERE ri.deleted_at IS NULL AND o.uuid = :key");
    return AsyncSQLQuery::read<int>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("count")).toInt() : 0;
    });
}

QFuture<bool> OrderLogic::haveItemsForWork() const
{
    static const QString sql = QStringLiteral(
        " SELECT count(ri.uuid) AS count  FROM 'order' o "
        " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
        " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
        " LEFT JOIN menu m ON ri.menu_id = m.id "
        " WHERE (ri.deleted_at IS NULL     OR (ri.deleted_at IS NOT NULL AND ri.warehouse_writeoff_reason_uuid IS NOT NULL))"
        "   AND m.department_id IS NOT NULL   AND ri.in_work = 0 AND o.uuid = :key");
    return AsyncSQLQuery::read<bool>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("count")).toInt() > 0;
    });
}

QFuture<bool> OrderLogic::haveItemsInWork() const
{
    static const QString sql = QStringLiteral(
        " SELECT  count(ri.uuid) AS count  FROM  'order' o "
        " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
        " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
        " WHERE ri.deleted_at IS NULL AND ri.in_work = 1 AND o.uuid = :key");
    return AsyncSQLQuery::read<bool>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("count")).toInt() > 0;
    });
}

QFuture<bool> OrderLogic::haveIsAgeRestrictedMenus() const
{
    static const QString sql = QStringLiteral(
        " SELECT m.* FROM `menu` m  JOIN receipt_item ri ON m.id = ri.menu_id "
        " JOIN receipt r ON r.uuid = ri.receipt_uuid  JOIN `order` o ON o.uuid = r.order_uuid "
        " WHERE o.uuid = :key AND m.is_age_restricted = 1; ");
    return AsyncSQLQuery::read<bool>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}},
                                     [](QSqlQuery &query) { return AsyncSQLQuery::nextRow(query); });
}

QFuture<QList<KegAction>> OrderLogic::kegActions() const
{
    static const QString sql = QStringLiteral(
        " SELECT ka.*  FROM keg_action ka  LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
        " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid "
        " WHERE ri.deleted_at IS NULL AND o.uuid = :key; ");
    return AsyncSQLQuery::select<KegAction>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Keg>> OrderLogic::kegs() const
{
    static const QString sql = QStringLiteral(
        " SELECT k.*  FROM keg k  LEFT JOIN keg_action ka ON ka.keg_uuid = k.uuid "
        " LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
        " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o ON r.order_uuid = o.uuid "
        " WHERE ri.deleted_at IS NULL AND o.uuid = :key; ");
    return AsyncSQLQuery::select<Keg>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptItemRecipeChange>> OrderLogic::receiptItemRecipeChange() const
{
    // The change's own columns come first, so its id, uuid and times win.
    static const QString sql = QStringLiteral(
        " SELECT * FROM receipt_item_recipe_change rirc"
        " LEFT JOIN receipt_item ri ON ri.uuid = rirc.receipt_item_uuid "
        " LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid  "
        " WHERE ri.deleted_at IS NULL  AND rirc.deleted_at IS NULL AND r.order_uuid = :key ");
    return AsyncSQLQuery::select<ReceiptItemRecipeChange>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Receipt>> OrderLogic::receipts(const QList<QString> &types) const
{
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)}};
    const QString sql = RECEIPTS_OF_ORDER
                        + QStringLiteral(" AND r.type in (%1) "
                                         // One stable order whatever rewrote a row
                                         // last: the flows place what a sum leaves
                                         // over on the first receipt they meet.
                                         " ORDER BY r.created_at, r.uuid")
                              .arg(LogicSql::inList(QStringLiteral("type"), types, binds));
    return AsyncSQLQuery::select<Receipt>(sql, binds);
}

QFuture<QList<Receipt>> OrderLogic::receipts(const QString &type) const
{
    static const QString sql = RECEIPTS_OF_ORDER + QStringLiteral(" AND r.type = :type ");
    return AsyncSQLQuery::select<Receipt>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":type"), LogicSql::text(type)}});
}

QFuture<QList<Receipt>> OrderLogic::currentReceipts(const QString &type, bool isPrinted,
                                                    bool isPaid) const
{
    static const QString sql =
        RECEIPTS_OF_ORDER
        + QStringLiteral(" AND r.type == :type  AND r.is_printed = :is_printed  AND r.is_paid = :is_paid ");
    return AsyncSQLQuery::select<Receipt>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)},
                                                {QStringLiteral(":type"), LogicSql::text(type)},
                                                {QStringLiteral(":is_printed"), flag(isPrinted)},
                                                {QStringLiteral(":is_paid"), flag(isPaid)}});
}

QFuture<QList<Receipt>> OrderLogic::receiptsWithoutShift() const
{
    static const QString sql =
        QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.order_uuid = :key "
                       " AND r.deleted_at IS NULL  AND r.is_paid = 0  AND %1 ")
            .arg(LogicSql::noValue(QStringLiteral("r.shift_uuid")));
    return AsyncSQLQuery::select<Receipt>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}});
}

QFuture<Receipt> OrderLogic::lastReceipt(const QString &type, const QString &legalEntityUuid,
                                         const QString &taxation) const
{
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":type"), LogicSql::text(type)}};
    const QString legalEntity = LogicSql::optionalFilter(
        QStringLiteral("r.legal_entity_uuid"), legalEntityUuid, QStringLiteral("legal_entity_uuid"), binds);
    const QString tax = LogicSql::optionalFilter(QStringLiteral("r.taxation"), taxation,
                                                 QStringLiteral("taxation"), binds);
    const QString sql = QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.order_uuid = :key "
                                       "   AND r.type = :type    AND %1    AND %2 "
                                       "   AND r.deleted_at IS NULL "
                                       " ORDER BY r.created_at DESC, r.rowid DESC LIMIT 1")
                            .arg(legalEntity, tax);
    return AsyncSQLQuery::selectOne<Receipt>(sql, binds);
}

QFuture<bool> OrderLogic::isClosedOrder() const
{
    static const QString sql =
        QStringLiteral(" SELECT COUNT(*) AS count FROM receipt r  WHERE r.order_uuid = :key "
                       " AND r.deleted_at IS NULL  AND r.type = '%1'  AND r.is_paid = false")
            .arg(ReceiptType::FULL);
    return AsyncSQLQuery::read<bool>(sql, {{ORDER_KEY, LogicSql::text(m_uuid)}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) && query.value(QStringLiteral("count")).toInt() == 0;
    });
}

QFuture<QList<ReceiptFiscal>> OrderLogic::receiptsFiscal(const QString &type) const
{
    static const QString sql = QStringLiteral(
        " SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
        " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
        " WHERE o.uuid = :key AND r.type = :type  AND r.deleted_at IS NULL; ");
    return AsyncSQLQuery::select<ReceiptFiscal>(
        sql, {{ORDER_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":type"), LogicSql::text(type)}});
}

QFuture<QList<ReceiptPayment>> OrderLogic::listPayment(const QList<QString> &types) const
{
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)}};
    const QString sql =
        QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
                       " LEFT JOIN 'order' o ON o.uuid = r.order_uuid"
                       " WHERE o.uuid = :key AND rp.deleted_at IS NULL AND r.type in (%1)")
            .arg(LogicSql::inList(QStringLiteral("type"), types, binds));
    return AsyncSQLQuery::select<ReceiptPayment>(sql, binds);
}

QFuture<QList<ReceiptPayment>> OrderLogic::listPayment(const QString &type) const
{
    return listPayment(QList<QString>{type});
}

QFuture<int> OrderLogic::advanceOffsetAmount(const QString &legalEntityUuid,
                                             const QString &taxation,
                                             const QString &receiptUuid) const
{
    // Advances and pre-payments add what was paid on them; every other full
    // receipt takes away the advance money it used (its items beyond its own
    // payments); a return of no full receipt's items takes away the money it
    // paid back, and a return of another full receipt's items gives back what
    // it did not pay out. The receipt being settled and returns of its items
    // count nothing.
    SqlBinds binds{{ORDER_KEY, LogicSql::text(m_uuid)},
                   {QStringLiteral(":receipt"), LogicSql::text(receiptUuid)},
                   {QStringLiteral(":returned_receipt"), LogicSql::text(receiptUuid)}};
    const QString legalEntity = LogicSql::optionalFilter(
        QStringLiteral("r.legal_entity_uuid"), legalEntityUuid, QStringLiteral("legal_entity_uuid"), binds);
    const QString tax = LogicSql::optionalFilter(QStringLiteral("r.taxation"), taxation,
                                                 QStringLiteral("taxation"), binds);
    const QString sql =
        QStringLiteral(
            " SELECT MAX(0, COALESCE(SUM(CASE"
            "   WHEN r.type IN ('%1', '%2') AND r.is_paid = 1 THEN r.paid"
            "   WHEN r.type = '%4' AND r.is_paid = 1 AND r.uuid IS NOT :receipt"
            "     THEN -MAX(0, r.items - r.paid)"
            "   WHEN r.type = '%3' AND r.full_uuid IS NULL THEN -r.paid"
            "   WHEN r.type = '%3' AND r.full_uuid IS NOT :returned_receipt"
            "     THEN MAX(0, r.total_amount - r.paid)"
            "   ELSE 0 END), 0)) AS amount"
            " FROM (SELECT r.uuid, r.type, r.is_paid, r.total_amount,"
            "   (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp"
            "    WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL) AS paid,"
            "   (SELECT COALESCE(SUM(ri.total), 0) FROM receipt_item ri"
            "    WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL) AS items,"
            "   (SELECT sr.uuid FROM receipt_item ri"
            "    JOIN receipt_item src ON src.uuid = ri.return_uuid"
            "    JOIN receipt sr ON sr.uuid = src.receipt_uuid"
            "    WHERE ri.receipt_uuid = r.uuid AND ri.deleted_at IS NULL"
            "      AND sr.type = '%4' LIMIT 1) AS full_uuid"
            "   FROM receipt r"
            "   WHERE r.order_uuid = :key AND r.deleted_at IS NULL AND %5 AND %6) r")
            .arg(ReceiptType::ADVANCE, ReceiptType::PRE_PAYMENT, ReceiptType::RETURN,
                 ReceiptType::FULL, legalEntity, tax);
    return AsyncSQLQuery::read<int>(sql, binds, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("amount")).toInt() : 0;
    });
}

QFuture<QList<Receipt>> OrderLogic::advanceReceipts(const QString &legalEntityUuid,
                                                    const QString &taxation,
                                                    qint64 createdBefore) const
{
    // Money refunded without a receipt to name is taken from the earliest
    // advances first (the running total); an advance is still listed while
    // more was paid on it than its own returns paid out. A pre-payment is
    // listed while it has no item or an item not yet returned.
    SqlBinds binds{{QStringLiteral(":key"), LogicSql::text(m_uuid)},
                   {QStringLiteral(":returns_key"), LogicSql::text(m_uuid)},
                   {QStringLiteral(":refunds_before"), createdBefore},
                   {QStringLiteral(":returned_before"), createdBefore}};
    const QString legalEntity = LogicSql::optionalFilter(
        QStringLiteral("r.legal_entity_uuid"), legalEntityUuid, QStringLiteral("legal_entity_uuid"), binds);
    const QString tax = LogicSql::optionalFilter(QStringLiteral("r.taxation"), taxation,
                                                 QStringLiteral("taxation"), binds);
    const QString refundLegalEntity =
        LogicSql::optionalFilter(QStringLiteral("rr.legal_entity_uuid"), legalEntityUuid,
                                 QStringLiteral("refund_legal_entity_uuid"), binds);
    const QString refundTax = LogicSql::optionalFilter(QStringLiteral("rr.taxation"), taxation,
                                                       QStringLiteral("refund_taxation"), binds);
    const QString sql =
        QStringLiteral(
            " WITH adv AS ("
            "   SELECT r.*, r.rowid AS rid,"
            "     SUM((SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp"
            "          WHERE rp.receipt_uuid = r.uuid AND rp.deleted_at IS NULL))"
            "       OVER (PARTITION BY r.type ORDER BY r.created_at, r.rowid) AS paid_to_date"
            "   FROM receipt r"
            "   WHERE r.order_uuid = :key AND r.type IN ('%1', '%2') AND r.is_paid = 1"
            "     AND %3 AND %4 AND r.deleted_at IS NULL ),"
            " returned AS ("
            "   SELECT COALESCE(SUM(rp.amount), 0) AS amount"
            "   FROM receipt rr"
            "   JOIN receipt_payment rp ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL"
            "   WHERE rr.order_uuid = :returns_key AND rr.type = '%5' AND rr.deleted_at IS NULL"
            "     AND rr.created_at < :refunds_before AND %6 AND %7 AND COALESCE(rr.return_uuid, '') = ''"
            "     AND NOT EXISTS (SELECT 1 FROM receipt_item ri"
            "                     WHERE ri.receipt_uuid = rr.uuid AND ri.deleted_at IS NULL) )"
            " SELECT adv.* FROM adv, returned"
            " WHERE (adv.type = '%1' AND adv.paid_to_date > returned.amount"
            "        AND (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt_payment rp"
            "             WHERE rp.receipt_uuid = adv.uuid AND rp.deleted_at IS NULL)"
            "          > (SELECT COALESCE(SUM(rp.amount), 0) FROM receipt rr"
            "             JOIN receipt_payment rp"
            "               ON rp.receipt_uuid = rr.uuid AND rp.deleted_at IS NULL"
            "             WHERE rr.return_uuid = adv.uuid AND rr.type = '%5'"
            "               AND rr.deleted_at IS NULL))"
            "    OR (adv.type = '%2' AND ("
            "        NOT EXISTS (SELECT 1 FROM receipt_item pi"
            "                    WHERE pi.receipt_uuid = adv.uuid AND pi.deleted_at IS NULL)"
            "        OR EXISTS (SELECT 1 FROM receipt_item pi"
            "                   WHERE pi.receipt_uuid = adv.uuid AND pi.deleted_at IS NULL"
            "                     AND NOT EXISTS (SELECT 1 FROM receipt_item ri"
            "                       JOIN receipt rr ON rr.uuid = ri.receipt_uuid"
            "                       WHERE ri.return_uuid = pi.uuid AND ri.deleted_at IS NULL"
            "                         AND rr.deleted_at IS NULL AND rr.created_at < :returned_before))))"
            " ORDER BY adv.created_at ASC, adv.rid ASC")
            .arg(ReceiptType::ADVANCE, ReceiptType::PRE_PAYMENT, legalEntity, tax,
                 ReceiptType::RETURN, refundLegalEntity, refundTax);
    return AsyncSQLQuery::select<Receipt>(sql, binds);
}
