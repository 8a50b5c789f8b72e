#include "logic/tablebookinglogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// A booking and the tables it holds.
class TestTableBookingLogic : public QObject
{
    Q_OBJECT

private slots:
    void bookingAndItsLiveTables()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("table_booking", {{"uuid", "b1"}, {"order_uuid", "o1"}, {"number_guests", 4}, {"deleted_at", "2026-01-03"}}));
        QVERIFY(db.insert("table_booking_to_table", {{"uuid", "x1"}, {"table_booking_uuid", "b1"}, {"table_uuid", "t1"}}));
        QVERIFY(db.insert("table_booking_to_table", {{"uuid", "x2"}, {"table_booking_uuid", "b1"}, {"table_uuid", "t2"}, {"deleted_at", "2026-01-03"}}));
        QVERIFY(db.insert("table_booking_to_table", {{"uuid", "x3"}, {"table_booking_uuid", "b2"}, {"table_uuid", "t3"}}));

        const TableBookingLogic logic(QStringLiteral("b1"));
        const TableBooking booking = logic.tableBooking().result();
        QVERIFY(booking.isValid()); // deleted bookings are still found
        QCOMPARE(booking.order_uuid, QStringLiteral("o1"));
        QCOMPARE(booking.number_guests, 4);
        const QList<TableBookingToTable> tables = logic.tableBookingsToTable().result();
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables[0].table_uuid, QStringLiteral("t1"));

        for (const QString &key : {QString(), QStringLiteral("b9"), QStringLiteral("b1' OR '1'='1")}) {
            QVERIFY(!TableBookingLogic(key).tableBooking().result().isValid());
            QVERIFY(TableBookingLogic(key).tableBookingsToTable().result().isEmpty());
        }
    }
};

VX4_REGISTER_TEST(TestTableBookingLogic)
#include "tst_tablebookinglogic.moc"
