#include "orderqueuedb.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << "seed failed:" << sql << query.lastError().text();
    return false;
}

bool addReceiptItem(const QSqlDatabase &db, const QString &order, const QString &item, bool inWork,
                    const QString &status, bool receiptDeleted = false)
{
    const QString receipt = item + QStringLiteral("-receipt");
    return run(db,
               QStringLiteral("INSERT INTO receipt (uuid, order_uuid, deleted_at) VALUES (?, ?, ?)"),
               {receipt, order, receiptDeleted ? QVariant(1000) : QVariant()})
        && run(db,
               QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, in_work, status) "
                              "VALUES (?, ?, ?, ?)"),
               {item, receipt, inWork ? 1 : 0, status});
}

bool insertOrder(const QSqlDatabase &db, const QString &uuid, const QString &shift, qint64 createdAt,
                 const QString &status, bool paid, const QString &number = QStringLiteral("7"),
                 bool deleted = false)
{
    return run(db,
               QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, number, status, is_paid, "
                              "created_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {uuid, shift, number, status, paid ? 1 : 0, createdAt,
                deleted ? QVariant(1000) : QVariant()});
}
}

OrderQueueDb::OrderQueueDb() : PointDbFixture(Migrated)
{
    if (!isReady())
        return;
    const QSqlDatabase d = db();
    const bool seeded =
        run(d, QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at) "
                              "VALUES (?, 'general', 2, 200, 200), (?, 'general', 1, 100, 100)"),
            {kShift, kOtherShift})
        && insertOrder(d, QStringLiteral("B"), kShift, 100, QStringLiteral("packaged"), true)
        && addReceiptItem(d, QStringLiteral("B"), QStringLiteral("B1"), true, QStringLiteral("ready"))
        && insertOrder(d, QStringLiteral("A"), kShift, 300, QStringLiteral("cooking"), true)
        && addReceiptItem(d, QStringLiteral("A"), QStringLiteral("A1"), true, QStringLiteral("ready"))
        && addReceiptItem(d, QStringLiteral("A"), QStringLiteral("A2"), true, QStringLiteral("cooking"))
        && addReceiptItem(d, QStringLiteral("A"), QStringLiteral("A3"), false, QStringLiteral("ready"))
        && insertOrder(d, QStringLiteral("D"), kShift, 400, QStringLiteral("cooking"), false,
                       QStringLiteral("x12"))
        && addReceiptItem(d, QStringLiteral("D"), QStringLiteral("D1"), true, QStringLiteral("cooking"))
        && insertOrder(d, QStringLiteral("C"), kShift, 150, QStringLiteral("cooking"), true)
        && addReceiptItem(d, QStringLiteral("C"), QStringLiteral("C1"), false, QStringLiteral("cooking"))
        && insertOrder(d, QStringLiteral("E"), kOtherShift, 160, QStringLiteral("cooking"), true)
        && addReceiptItem(d, QStringLiteral("E"), QStringLiteral("E1"), true, QStringLiteral("cooking"))
        && insertOrder(d, QStringLiteral("F"), kShift, 170, QStringLiteral("cooking"), true)
        && addReceiptItem(d, QStringLiteral("F"), QStringLiteral("F1"), true, QStringLiteral("cooking"), true)
        && insertOrder(d, QStringLiteral("G"), kShift, 180, QStringLiteral("cooking"), true,
                       QStringLiteral("9"), true)
        && addReceiptItem(d, QStringLiteral("G"), QStringLiteral("G1"), true, QStringLiteral("cooking"))
        && addOrder(QStringLiteral("K"), kShift, 500, QStringLiteral("given"));
    if (!seeded)
        qWarning() << "OrderQueueDb: seeding failed";
}

bool OrderQueueDb::addOrder(const QString &uuid, const QString &shift, qint64 createdAt,
                            const QString &status, bool paid)
{
    return insertOrder(db(), uuid, shift, createdAt, status, paid)
        && addReceiptItem(db(), uuid, uuid + QStringLiteral("1"), true, QStringLiteral("cooking"));
}

bool OrderQueueDb::setStatus(const QString &uuid, const QString &status)
{
    return run(db(), QStringLiteral("UPDATE `order` SET status = ? WHERE uuid = ?"), {status, uuid});
}

Shift OrderQueueDb::currentShift()
{
    Shift shift;
    shift.uuid = kShift;
    shift.type = Shift::GENERAL;
    shift.updated_at = 200;
    return shift;
}
