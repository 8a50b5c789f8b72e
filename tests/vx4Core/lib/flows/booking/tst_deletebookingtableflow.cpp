#include "bookingpoint.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kDeleteBooking = QStringLiteral("delete_booking_table_flow");

// Unpaid content of "o1" outside any shift ("r-open" with "i-open"), and a
// paid receipt ("r-paid" with "i-paid") that stays.
void seedBookingContent(const BookingPoint &point)
{
    point.db.exec("INSERT INTO receipt (uuid, order_uuid, shift_uuid, is_paid, type, created_at, updated_at) "
                  "VALUES ('r-open', 'o1', NULL, 0, 'pre_payment', 10, 10), "
                  "('r-paid', 'o1', NULL, 1, 'pre_payment', 10, 10)");
    point.db.exec("INSERT INTO receipt_item (uuid, receipt_uuid, quantity, created_at, updated_at) "
                  "VALUES ('i-open', 'r-open', 1, 10, 10), ('i-paid', 'r-paid', 1, 10, 10)");
}
}

// Deleting a table booking through the server.
class TestDeleteBookingTableFlow : public QObject
{
    Q_OBJECT

private slots:
    void notFoundSendsNothing_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("withOrder");
        QTest::addColumn<QString>("description");
        QTest::newRow("empty uuid") << "" << true << "Не найдено бронирование";
        QTest::newRow("unknown booking") << "nope" << true << "Не найдено бронирование";
        QTest::newRow("booking without its order") << "bk" << false << "Не найден заказ";
    }
    void notFoundSendsNothing()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, withOrder);
        QFETCH(QString, description);
        BookingPoint point;
        point.seedBooking();
        if (!withOrder)
            point.db.exec("DELETE FROM `order`");
        QCOMPARE(point.run(kDeleteBooking, {{"uuid", uuid}}),
                 QStringList({"Не удалось удалить бронирование", description}));
        QVERIFY(point.orderRequests().isEmpty());
        QVERIFY(point.row("SELECT deleted_at FROM table_booking")["deleted_at"].isNull());
    }

    void deletesAfterTheServerHasAccepted_data()
    {
        QTest::addColumn<QString>("shift");
        QTest::newRow("an order outside any shift goes too") << "";
        QTest::newRow("an order opened into a shift stays") << "s-1";
    }
    void deletesAfterTheServerHasAccepted()
    {
        QFETCH(QString, shift);
        BookingPoint point;
        point.seedBooking(shift);
        seedBookingContent(point);
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QCOMPARE(point.run(kDeleteBooking, {{"uuid", "bk"}}), QStringList());

        const QList<FakeRequest> requests = point.orderRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("DELETE"));
        QCOMPARE(requests[0].path, QStringLiteral("/terminal/v1/orders/o1"));

        const QVariantMap booking = point.row("SELECT * FROM table_booking");
        const QString now = booking["deleted_at"].toString();
        QVERIFY(now.endsWith("+00:00"));
        QCOMPARE(booking["updated_at"].toString(), now);
        QCOMPARE(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-a'")["deleted_at"].toString(), now);
        QCOMPARE(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-b'")["deleted_at"].toString(), now);
        QCOMPARE(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-c'")["deleted_at"].toString(),
                 QStringLiteral("2024-01-01T11:00:00.000+00:00"));

        const QVariantMap order = point.row("SELECT * FROM `order`");
        if (shift.isEmpty()) {
            QVERIFY(order["deleted_at"].toLongLong() > 0);
            QCOMPARE(order["updated_at"], order["deleted_at"]);
        } else {
            QVERIFY(order["deleted_at"].isNull());
            QCOMPARE(order["updated_at"].toLongLong(), 100);
        }
        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-open'")["deleted_at"].toLongLong() > 0);
        QVERIFY(point.row("SELECT * FROM receipt_item WHERE uuid = 'i-open'")["deleted_at"].toLongLong() > 0);
        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-paid'")["deleted_at"].isNull());
        // Only the order's content is journalled.
        QCOMPARE(point.journal(), QStringList({"receipt_item i-open", "receipt r-open"}));
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                 TableSet({"order", "table_booking", "receipt", "receipt_item"}));
    }

    void aRefusalWritesNothing()
    {
        BookingPoint point;
        point.seedBooking();
        seedBookingContent(point);
        point.answerOrders([](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"code", 1011}, {"message", "off"}}, 403);
        });
        QCOMPARE(point.run(kDeleteBooking, {{"uuid", "bk"}}), QStringList({"Терминал отключён", "off"}));
        QCOMPARE(point.orderRequests().size(), 1);
        QCOMPARE(point.rows("SELECT * FROM table_booking_to_table WHERE deleted_at IS NULL").size(), 2);
        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-open'")["deleted_at"].isNull());
        QVERIFY(point.journal().isEmpty());
    }
};

VX4_REGISTER_TEST(TestDeleteBookingTableFlow)
#include "tst_deletebookingtableflow.moc"
