#pragma once

// One point's current shift on the stand-in server: its general shift, its
// orders with their receipts and items, and the "sync-config" the server
// hands out. Every change stamps the rows with the server clock, so the next
// "/v2/sync-db" exchange returns them and a display following the point sees
// the change within one synchronisation period.
//
//     FakeServer server;
//     FakePoint point(&server);
//     point.setSyncPeriod(1000);
//     point.openShift();
//     const QString order = point.addOrder(12, 2);  // in preparation
//     point.markItemsReady(order);
//     point.setOrderStatus(order, QStringLiteral("packaged")); // ready
//
// Orders are paid and belong to the open shift; an order's items are either
// all in work or none (putItemsInWork() starts them).

#include <QJsonObject>
#include <QString>
#include <QStringList>

class FakeServer;

class FakePoint
{
public:
    explicit FakePoint(FakeServer *server);

    // Writes the "sync-config" record with this period (and a time-out as
    // long) into the server's "config" table.
    void setSyncPeriod(int milliseconds);
    // A new general shift; later orders belong to it.
    QString openShift(int number = 1);
    QString shiftUuid() const { return m_shift; }

    // A paid order of `itemCount` items in status "cooking"; its items are
    // in work unless `inWork` is false. Returns the order's uuid.
    QString addOrder(int number, int itemCount = 1, bool inWork = true);
    void putItemsInWork(const QString &order);
    void markItemsReady(const QString &order);
    // "cooking", "packaged" (ready for the guest), "given" (handed out).
    void setOrderStatus(const QString &order, const QString &status);

    QString orderStatus(const QString &order) const;
    QStringList orders() const; // in the order they were added

private:
    QJsonObject row(const QString &table, const QString &uuid) const;
    void write(const QString &table, QJsonObject row);
    QStringList itemsOf(const QString &order) const;
    qint64 nextCreatedAt();

    FakeServer *m_server; // not owned
    QString m_shift;
    QStringList m_orders;
    qint64 m_lastCreatedAt = 0;
};
