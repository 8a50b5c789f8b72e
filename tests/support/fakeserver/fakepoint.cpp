#include "fakepoint.h"

#include "fakeserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const QString kOrder = QStringLiteral("order");
const QString kReceipt = QStringLiteral("receipt");
const QString kReceiptItem = QStringLiteral("receipt_item");
const QString kUuid = QStringLiteral("uuid");
}

FakePoint::FakePoint(FakeServer *server) : m_server(server) {}

void FakePoint::setSyncPeriod(int milliseconds)
{
    const QJsonObject config{{QStringLiteral("enabled"), true},
                             {QStringLiteral("http_sync_ms"), milliseconds},
                             {QStringLiteral("http_sync_timeout_ms"), qMax(milliseconds, 5000)}};
    write(QStringLiteral("config"),
          {{QStringLiteral("key"), QStringLiteral("sync-config")},
           {QStringLiteral("value"),
            QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}});
}

QString FakePoint::openShift(int number)
{
    m_shift = newUuid();
    write(QStringLiteral("shift"), {{kUuid, m_shift},
                                    {QStringLiteral("type"), QStringLiteral("general")},
                                    {QStringLiteral("number"), number},
                                    {QStringLiteral("created_at"), m_server->now()}});
    return m_shift;
}

QString FakePoint::addOrder(int number, int itemCount, bool inWork)
{
    const QString order = newUuid();
    const QString receipt = newUuid();
    write(kOrder, {{kUuid, order},
                   {QStringLiteral("shift_uuid"), m_shift},
                   {QStringLiteral("number"), QString::number(number)},
                   {QStringLiteral("status"), QStringLiteral("cooking")},
                   {QStringLiteral("is_paid"), 1},
                   {QStringLiteral("created_at"), nextCreatedAt()}});
    write(kReceipt, {{kUuid, receipt}, {QStringLiteral("order_uuid"), order}});
    for (int i = 0; i < itemCount; ++i) {
        write(kReceiptItem, {{kUuid, newUuid()},
                             {QStringLiteral("receipt_uuid"), receipt},
                             {QStringLiteral("in_work"), inWork ? 1 : 0},
                             {QStringLiteral("status"), QStringLiteral("cooking")}});
    }
    m_orders.append(order);
    return order;
}

// The queue lists orders by creation time: two orders of one second still
// keep the order they were taken in.
qint64 FakePoint::nextCreatedAt()
{
    m_lastCreatedAt = qMax(m_server->now(), m_lastCreatedAt + 1);
    return m_lastCreatedAt;
}

void FakePoint::putItemsInWork(const QString &order)
{
    for (const QString &item : itemsOf(order)) {
        QJsonObject changed = row(kReceiptItem, item);
        changed.insert(QStringLiteral("in_work"), 1);
        write(kReceiptItem, changed);
    }
}

void FakePoint::markItemsReady(const QString &order)
{
    for (const QString &item : itemsOf(order)) {
        QJsonObject changed = row(kReceiptItem, item);
        changed.insert(QStringLiteral("status"), QStringLiteral("ready"));
        write(kReceiptItem, changed);
    }
}

void FakePoint::setOrderStatus(const QString &order, const QString &status)
{
    QJsonObject changed = row(kOrder, order);
    if (changed.isEmpty())
        return;
    changed.insert(QStringLiteral("status"), status);
    write(kOrder, changed);
}

QString FakePoint::orderStatus(const QString &order) const
{
    return row(kOrder, order).value(QLatin1String("status")).toString();
}

QStringList FakePoint::orders() const
{
    return m_orders;
}

QJsonObject FakePoint::row(const QString &table, const QString &uuid) const
{
    const QJsonArray rows = m_server->tables().rows(table);
    for (const QJsonValue &value : rows) {
        if (value.toObject().value(kUuid).toString() == uuid)
            return value.toObject();
    }
    return {};
}

// The display keeps the newer of two versions of an order row by
// "updated_at", so every change carries the server's time.
void FakePoint::write(const QString &table, QJsonObject row)
{
    const qint64 now = m_server->now();
    row.insert(QStringLiteral("updated_at"), now);
    m_server->tables().upsert(table, row, now);
}

QStringList FakePoint::itemsOf(const QString &order) const
{
    QStringList receipts;
    for (const QJsonValue &value : m_server->tables().rows(kReceipt)) {
        if (value.toObject().value(QLatin1String("order_uuid")).toString() == order)
            receipts.append(value.toObject().value(kUuid).toString());
    }
    QStringList items;
    for (const QJsonValue &value : m_server->tables().rows(kReceiptItem)) {
        if (receipts.contains(value.toObject().value(QLatin1String("receipt_uuid")).toString()))
            items.append(value.toObject().value(kUuid).toString());
    }
    return items;
}
