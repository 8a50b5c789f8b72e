#include "orderlogicdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QtDebug>

bool OrderLogicDb::insert(const QString &table, const QVariantMap &row) const
{
    QStringList placeholders;
    for (int i = 0; i < row.size(); ++i)
        placeholders << QStringLiteral("?");
    QStringList columns;
    for (const QString &column : row.keys())
        columns << QStringLiteral("\"%1\"").arg(column);
    QSqlQuery query(db());
    query.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))));
    for (const QVariant &value : row)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << "seeding" << table << "failed:" << query.lastError().text() << row;
    return false;
}

bool OrderLogicDb::order(const QString &uuid, const QVariantMap &extra) const
{
    return insert(QStringLiteral("order"), merged({{QStringLiteral("uuid"), uuid}}, extra));
}

bool OrderLogicDb::receipt(const QString &uuid, const QString &orderUuid, const QString &type,
                           const QVariantMap &extra) const
{
    return insert(QStringLiteral("receipt"),
                  merged({{QStringLiteral("uuid"), uuid},
                          {QStringLiteral("order_uuid"), orderUuid},
                          {QStringLiteral("type"), type}},
                         extra));
}

bool OrderLogicDb::item(const QString &uuid, const QString &receiptUuid, const QVariantMap &extra) const
{
    return insert(QStringLiteral("receipt_item"),
                  merged({{QStringLiteral("uuid"), uuid}, {QStringLiteral("receipt_uuid"), receiptUuid}},
                         extra));
}

bool OrderLogicDb::payment(const QString &receiptUuid, int amount, const QVariantMap &extra) const
{
    return insert(QStringLiteral("receipt_payment"),
                  merged({{QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {QStringLiteral("payment_type_id"), 1},
                          {QStringLiteral("receipt_uuid"), receiptUuid},
                          {QStringLiteral("amount"), amount}},
                         extra));
}

bool OrderLogicDb::shift(const QString &uuid, const QString &type, int number, qint64 createdAt,
                         const QVariantMap &extra) const
{
    return insert(QStringLiteral("shift"),
                  merged({{QStringLiteral("uuid"), uuid},
                          {QStringLiteral("type"), type},
                          {QStringLiteral("number"), number},
                          {QStringLiteral("created_at"), createdAt}},
                         extra));
}

bool OrderLogicDb::menu(int id, const QVariantMap &extra) const
{
    return insert(QStringLiteral("menu"),
                  merged({{QStringLiteral("id"), id},
                          {QStringLiteral("uuid"), QStringLiteral("menu-%1").arg(id)},
                          {QStringLiteral("name"), QStringLiteral("Position %1").arg(id)},
                          {QStringLiteral("price"), 100},
                          {QStringLiteral("is_bulk"), 0},
                          {QStringLiteral("is_active"), 1},
                          {QStringLiteral("is_free_price"), 0},
                          {QStringLiteral("sort_position"), 0},
                          {QStringLiteral("created_at"), 1},
                          {QStringLiteral("updated_at"), 1}},
                         extra));
}
