#include "bookingpoint.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kAdvance = QStringLiteral("booking_advance_flow");
const QStringList kAdvanceNotFound{"Не удалось внести оплату", "Не найден заказ бронирования"};

void loadLegalEntities(BookingPoint &point)
{
    point.db.exec("INSERT INTO legal_entity (id, uuid, name, taxation) VALUES (1, 'L1', 'ООО', 'osn')");
    QFuture<void> loaded = point.env.legalEntityModel.update();
    QDeadlineTimer deadline(5000);
    while (!loaded.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
}

// Preparing a booking's order for a payment in advance.
class TestBookingAdvanceFlow : public QObject
{
    Q_OBJECT

private slots:
    // Each run throws away the unpaid advance of the one before.
    void twoAdvancesLeaveOneLiveAdvance()
    {
        BookingPoint point;
        point.seedBooking();
        loadLegalEntities(point);
        point.db.exec("INSERT INTO receipt (uuid, order_uuid, shift_uuid, is_paid, type, created_at, updated_at) "
                      "VALUES ('r-paid', 'o1', NULL, 1, 'pre_payment', 10, 10), "
                      "('r-shift', 'o1', 's-1', 0, 'full', 10, 10)");
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QJsonObject args{{"booking_uuid", "bk"}, {"legal_entity_uuid", "L1"}, {"is_advance", true}};
        QCOMPARE(point.run(kAdvance, args), QStringList());
        QCOMPARE(point.run(kAdvance, args), QStringList());

        const QList<QVariantMap> advances = point.rows("SELECT * FROM receipt WHERE type = 'advance'");
        QCOMPARE(advances.size(), 2);
        const QList<QVariantMap> live =
            point.rows("SELECT * FROM receipt WHERE type = 'advance' AND deleted_at IS NULL");
        QCOMPARE(live.size(), 1);
        QCOMPARE(live[0]["order_uuid"].toString(), QStringLiteral("o1"));
        QCOMPARE(live[0]["legal_entity_uuid"].toString(), QStringLiteral("L1"));
        QCOMPARE(live[0]["taxation"].toString(), QStringLiteral("osn"));
        QVERIFY(live[0]["shift_uuid"].isNull());
        QCOMPARE(live[0]["is_paid"].toInt(), 0);
        QCOMPARE(live[0]["total_amount"].toInt(), 0);
        QCOMPARE(live[0]["created_by"].toInt(), 7);
        QCOMPARE(point.rows("SELECT * FROM receipt WHERE uuid IN ('r-paid', 'r-shift') AND deleted_at IS NULL").size(), 2);

        // The whole new receipt travels; the thrown-away one by its deletion.
        QCOMPARE(point.lastBody("receipt").value("uuid").toString(), live[0]["uuid"].toString());
        QVERIFY(point.lastBody("receipt").contains("total_amount"));
        QCOMPARE(point.journal().size(), 3);
        QCOMPARE(point.env.selectedOrder.get().uuid, QStringLiteral("o1"));
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"receipt", "receipt_item"}));
    }

    // Without an advance the unpaid content goes all the same.
    void withoutAdvanceNoReceiptIsMade()
    {
        BookingPoint point;
        point.seedBooking();
        point.db.exec("INSERT INTO receipt (uuid, order_uuid, shift_uuid, is_paid, type, created_at, updated_at) "
                      "VALUES ('r-open', 'o1', NULL, 0, 'advance', 10, 10)");
        // Only a JSON boolean counts.
        QCOMPARE(point.run(kAdvance, {{"order_uuid", "o1"}, {"booking_uuid", "nope"}, {"is_advance", "true"}}),
                 QStringList());
        QCOMPARE(point.rows("SELECT * FROM receipt WHERE deleted_at IS NULL").size(), 0);
        QCOMPARE(point.env.selectedOrder.get().uuid, QStringLiteral("o1"));
    }

    void notFound_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("withOrder");
        QTest::newRow("unknown order, even with a good booking")
            << QJsonObject{{"order_uuid", "nope"}, {"booking_uuid", "bk"}} << true;
        QTest::newRow("neither order nor booking") << QJsonObject{} << true;
        QTest::newRow("booking without its order") << QJsonObject{{"booking_uuid", "bk"}} << false;
    }
    void notFound()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, withOrder);
        BookingPoint point;
        point.seedBooking();
        if (!withOrder)
            point.db.exec("DELETE FROM `order`");
        args.insert("is_advance", true);
        QCOMPARE(point.run(kAdvance, args), kAdvanceNotFound);
        QCOMPARE(point.count("receipt"), 0);
        QVERIFY(point.env.selectedOrder.get().uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestBookingAdvanceFlow)
#include "tst_bookingadvanceflow.moc"
