#include "busypointdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {
bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning() << "BusyPoint::fill:" << query.lastError().text() << sql.left(120);
    return false;
}

// 0 .. count-1 as the rows of `seq`.
QString sequence(int count)
{
    return QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq "
                          "WHERE n < %1) ")
        .arg(count - 1);
}
}

QString BusyPoint::shiftUuid(int shift)
{
    return QStringLiteral("shift-%1").arg(shift);
}

QString BusyPoint::currentShiftUuid(const BusyPointShape &shape)
{
    return shiftUuid(shape.shifts - 1);
}

QString BusyPoint::orderUuid(int order)
{
    return QStringLiteral("order-%1").arg(order);
}

QString BusyPoint::receiptUuid(int order)
{
    return QStringLiteral("receipt-%1").arg(order);
}

QString BusyPoint::receiptItemUuid(int item)
{
    return QStringLiteral("item-%1").arg(item);
}

int BusyPoint::itemsPerOrder(const BusyPointShape &shape)
{
    return shape.receiptItems / shape.orders;
}

bool BusyPoint::fill(QSqlDatabase db, const BusyPointShape &shape)
{
    const qint64 start = 1700000000;
    const int current = shape.shifts - 1;
    const int older = shape.shifts - 1; // shifts 0 .. current-1 share the older orders
    const QStringList statements = {
        // One general shift a day, the last one still open.
        sequence(shape.shifts)
            + QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at, closed_at) "
                             "SELECT 'shift-' || n, 'general', n + 1, %1 + n * 86400, %1 + n * 86400, "
                             "CASE WHEN n = %2 THEN NULL ELSE %1 + n * 86400 + 43200 END FROM seq")
                  .arg(start)
                  .arg(current),
        // Orders 0 .. currentShiftOrders-1 are the current shift's; the rest
        // go round the older shifts. Every 10th is unpaid, every 50th deleted.
        sequence(shape.orders)
            + QStringLiteral(
                  "INSERT INTO `order` (uuid, shift_uuid, number, status, is_paid, created_at, "
                  "updated_at, deleted_at) "
                  "SELECT 'order-' || n, "
                  "'shift-' || CASE WHEN n < %1 THEN %2 ELSE n % %3 END, "
                  "CAST(n % 1000 AS TEXT), "
                  "CASE n % 4 WHEN 0 THEN 'cooking' WHEN 1 THEN 'packaged' WHEN 2 THEN 'created' "
                  "ELSE 'given' END, "
                  "CASE WHEN n % 10 = 9 THEN 0 ELSE 1 END, "
                  "CASE WHEN n < %1 THEN %4 + %2 * 86400 + n * 60 ELSE %4 + (n % %3) * 86400 + n END, "
                  "%4 + n, CASE WHEN n % 50 = 49 THEN %4 + n ELSE NULL END FROM seq")
                  .arg(shape.currentShiftOrders)
                  .arg(current)
                  .arg(older)
                  .arg(start),
        // One receipt per order; every 100th is deleted.
        sequence(shape.orders)
            + QStringLiteral(
                  "INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_paid, created_at, "
                  "updated_at, deleted_at) "
                  "SELECT 'receipt-' || n, o.shift_uuid, o.uuid, 'sale', o.is_paid, o.created_at, "
                  "o.updated_at, CASE WHEN n % 100 = 77 THEN o.created_at ELSE NULL END "
                  "FROM seq JOIN `order` o ON o.uuid = 'order-' || n"),
        // Items spread evenly over the receipts: one in eight is not in work,
        // statuses go round, every 40th is deleted.
        sequence(shape.receiptItems)
            + QStringLiteral(
                  "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, price, quantity, total, "
                  "in_work, status, comment, created_at, updated_at, deleted_at) "
                  "SELECT 'item-' || n, 'receipt-' || (n * %1 / %2), 1 + n % 120, 100 + n % 900, 1, "
                  "100 + n % 900, CASE WHEN n % 8 = 7 THEN 0 ELSE 1 END, "
                  "CASE n % 3 WHEN 0 THEN 'ready' WHEN 1 THEN 'cooking' ELSE 'new' END, NULL, "
                  "%3 + n, %3 + n, CASE WHEN n % 40 = 39 THEN %3 + n ELSE NULL END FROM seq")
                  .arg(shape.orders)
                  .arg(shape.receiptItems)
                  .arg(start),
    };
    if (!run(db, QStringLiteral("BEGIN")))
        return false;
    for (const QString &sql : statements) {
        if (!run(db, sql)) {
            run(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return run(db, QStringLiteral("COMMIT"));
}
