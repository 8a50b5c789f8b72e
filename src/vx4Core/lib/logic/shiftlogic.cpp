#include "logic/shiftlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString SHIFT_KEY = QStringLiteral(":key");

QList<QString> numbers(QSqlQuery &query)
{
    QList<QString> values;
    while (AsyncSQLQuery::nextRow(query))
        values.append(query.value(QStringLiteral("number")).toString());
    return values;
}

int nextNumber(QSqlQuery &query)
{
    return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("number")).toInt() + 1 : 1;
}
}

QFuture<Shift> ShiftLogic::shift() const
{
    static const QString sql = QStringLiteral("SELECT * from `shift` WHERE uuid = :key");
    return AsyncSQLQuery::selectOne<Shift>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<Shift> ShiftLogic::lastGeneral() const
{
    static const QString sql =
        QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = '%1'  ORDER BY created_at DESC LIMIT 1")
            .arg(Shift::GENERAL);
    return AsyncSQLQuery::selectOne<Shift>(sql);
}

QFuture<Shift> ShiftLogic::personalByUserId(int userId) const
{
    static const QString sql =
        QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = '%1' AND s.user_id = :user_id"
                       " AND s.parent_uuid = :key ORDER BY created_at DESC LIMIT 1")
            .arg(Shift::PERSONAL);
    return AsyncSQLQuery::selectOne<Shift>(
        sql, {{QStringLiteral(":user_id"), userId}, {SHIFT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Shift>> ShiftLogic::personalShifts() const
{
    static const QString sql = QStringLiteral(
        " SELECT s.*  FROM shift s  WHERE s.parent_uuid = :key AND s.closed_at IS NULL");
    return AsyncSQLQuery::select<Shift>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Order>> ShiftLogic::orders() const
{
    static const QString sql = QStringLiteral(
        " SELECT o.*  FROM 'order' o  WHERE o.shift_uuid = :key AND o.deleted_at IS NULL");
    return AsyncSQLQuery::select<Order>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QList<Receipt>> ShiftLogic::receipts() const
{
    static const QString sql = QStringLiteral(
        " SELECT r.*  FROM 'receipt' r  WHERE r.shift_uuid = :key AND r.deleted_at IS NULL");
    return AsyncSQLQuery::select<Receipt>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<QString> ShiftLogic::maxOrderNumber(bool includeDeleted, bool inShift) const
{
    SqlBinds binds;
    if (inShift)
        binds.append(qMakePair(SHIFT_KEY, QVariant(LogicSql::text(m_uuid))));
    const QString sql =
        QStringLiteral(" SELECT number FROM `order`  WHERE number IS NOT NULL  %1 %2 "
                       " ORDER BY created_at DESC LIMIT 1")
            .arg(inShift ? QStringLiteral(" AND shift_uuid = :key ") : QString(),
                 includeDeleted ? QString() : QStringLiteral("AND deleted_at IS NULL"));
    return AsyncSQLQuery::read<QString>(sql, binds, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("number")).toString() : QStringLiteral("0");
    });
}

QFuture<int> ShiftLogic::nextGeneralShiftNumber() const
{
    static const QString sql =
        QStringLiteral(" SELECT s.number as number FROM 'shift' s WHERE s.type = '%1'"
                       " ORDER BY created_at DESC LIMIT 1")
            .arg(Shift::GENERAL);
    return AsyncSQLQuery::read<int>(sql, {}, nextNumber);
}

QFuture<int> ShiftLogic::nextPersonalShiftNumber(int userId) const
{
    static const QString sql =
        QStringLiteral(" SELECT  s.number as number FROM 'shift' s WHERE s.user_id = :user_id "
                       " AND s.type = '%1' ORDER BY created_at DESC LIMIT 1")
            .arg(Shift::PERSONAL);
    return AsyncSQLQuery::read<int>(sql, {{QStringLiteral(":user_id"), userId}}, nextNumber);
}

QFuture<QList<QString>> ShiftLogic::numberOrdersWithUnpaidReceipt() const
{
    static const QString sql = QStringLiteral(
        " SELECT o.number  FROM `receipt` r  JOIN `order` o ON r.order_uuid = o.uuid "
        " WHERE r.is_paid = 0 AND r.deleted_at IS NULL AND r.shift_uuid = :key"
        " GROUP BY r.order_uuid ORDER BY o.number ASC");
    return AsyncSQLQuery::read<QList<QString>>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}}, numbers);
}

QFuture<int> ShiftLogic::numberReceipt(const QString &receiptUuid) const
{
    static const QString sql = QStringLiteral(
        " WITH ranked AS ( SELECT ROW_NUMBER() OVER (ORDER BY created_at ASC) AS row_num, *"
        " FROM receipt WHERE shift_uuid = :key AND deleted_at IS NULL)"
        " SELECT row_num FROM ranked WHERE uuid = :receipt_uuid;");
    return AsyncSQLQuery::read<int>(
        sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}, {QStringLiteral(":receipt_uuid"), LogicSql::text(receiptUuid)}},
        [](QSqlQuery &query) {
            return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("row_num")).toInt() : 1;
        });
}

QFuture<QList<QString>> ShiftLogic::numberUnpaidOrders() const
{
    static const QString sql = QStringLiteral(
        " SELECT o.number  FROM 'order' o  WHERE o.shift_uuid = :key AND o.deleted_at IS NULL"
        " AND o.is_paid = 0");
    return AsyncSQLQuery::read<QList<QString>>(sql, {{SHIFT_KEY, LogicSql::text(m_uuid)}}, numbers);
}

QFuture<Order> ShiftLogic::previosOrder(const QString &orderUuid) const
{
    // number is a text column: MIN follows text order, the arithmetic reads it as a number.
    static const QString sql = QStringLiteral(
        " SELECT * FROM 'order'  WHERE number = ("
        "   SELECT CASE"
        "    WHEN o1.number = (SELECT MIN(number) FROM 'order' WHERE deleted_at IS NULL )"
        "    THEN o1.number + 1"
        "   ELSE o1.number - 1"
        "        END"
        "        FROM 'order' o1"
        "   WHERE o1.uuid = :order_uuid"
        "    AND o1.deleted_at IS NULL"
        "   )  AND deleted_at IS NULL AND shift_uuid = :key;");
    return AsyncSQLQuery::selectOne<Order>(
        sql, {{QStringLiteral(":order_uuid"), LogicSql::text(orderUuid)}, {SHIFT_KEY, LogicSql::text(m_uuid)}});
}
