#include "bookingpoint.h"
#include "entities/shift.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kOpenBooking = QStringLiteral("open_order_booking_flow");

// The prepaid content of booking "bk"'s order "o1":
//   r-pre1 (paid, L1, "osn"): i1; i2 (discount on i1); i3 (returned by i-ret)
//   r-pre2 (paid, L1, "usn"): i4 (discount on i1, from another receipt), menu 42
//   r-pre3 (paid, L2): i5 with a live and a deleted recipe change
//   r-unpaid (no shift): i6, thrown away
void seedPrepaid(const BookingPoint &point)
{
    point.db.exec(
        "INSERT INTO receipt (uuid, order_uuid, shift_uuid, is_paid, type, legal_entity_uuid, taxation, "
        "total_amount, created_at, updated_at) VALUES "
        "('r-pre1', 'o1', NULL, 1, 'pre_payment', 'L1', 'osn', 300, 10, 10), "
        "('r-pre2', 'o1', NULL, 1, 'pre_payment', 'L1', 'usn', 100, 11, 11), "
        "('r-pre3', 'o1', NULL, 1, 'pre_payment', 'L2', 'psn', 100, 12, 12), "
        "('r-unpaid', 'o1', NULL, 0, 'pre_payment', 'L1', 'osn', 100, 13, 13), "
        "('r-ret', 'o1', NULL, 1, 'return', 'L1', 'osn', 100, 14, 14)");
    point.db.exec(
        "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, price, quantity, total, "
        "discount_parent_receipt_item_uuid, return_uuid, created_by, created_at, updated_at) VALUES "
        "('i1', 'r-pre1', 40, 100, 1, 100, NULL, NULL, 3, 10, 10), "
        "('i2', 'r-pre1', 41, 100, 2, 200, 'i1', NULL, 3, 10, 10), "
        "('i3', 'r-pre1', 41, 100, 1, 100, NULL, NULL, 3, 10, 10), "
        "('i4', 'r-pre2', 42, 100, 1, 100, 'i1', NULL, 3, 11, 11), "
        "('i5', 'r-pre3', 43, 100, 1, 100, NULL, NULL, 3, 12, 12), "
        "('i6', 'r-unpaid', 44, 100, 1, 100, NULL, NULL, 3, 13, 13), "
        "('i-ret', 'r-ret', 41, 100, 1, 100, NULL, 'i3', 3, 14, 14)");
    point.db.exec(
        "INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid, price, quantity, "
        "deleted_at, created_at, updated_at) VALUES "
        "('rc-live', 'i5', 30, 1, NULL, 12, 12), ('rc-gone', 'i5', 30, 1, 99, 12, 12)");
}

// One "receipt_uuid/uuid-of-source" line per live item copied into a full receipt.
struct OpenedContent
{
    QList<QVariantMap> fullReceipts;
    QList<QVariantMap> copies;
};

OpenedContent openedContent(const BookingPoint &point)
{
    return {point.rows("SELECT * FROM receipt WHERE type = 'full' ORDER BY created_at, legal_entity_uuid"),
            point.rows("SELECT ri.* FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
                       "WHERE r.type = 'full' ORDER BY ri.menu_id, ri.quantity")};
}
}

// Turning a booking's order into a working order of the shift.
class TestOpenOrderBookingFlow : public QObject
{
    Q_OBJECT

private:
    static void openShift(BookingPoint &point)
    {
        Shift shift;
        shift.uuid = QStringLiteral("s-1");
        shift.updated_at = 1;
        point.env.generalShift.set(shift);
        point.db.exec("INSERT INTO `order` (uuid, number, shift_uuid, created_at, updated_at) "
                      "VALUES ('o-older', '7', 's-1', 50, 50)");
        // What the environment does on a new shift is not the flow's.
        QTest::qWait(50);
    }

private slots:
    void copiesThePrepaidItemsPerLegalEntity()
    {
        BookingPoint point;
        point.seedBooking();
        seedPrepaid(point);
        openShift(point);
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QCOMPARE(point.run(kOpenBooking, {{"uuid", "bk"}}), QStringList());

        const QVariantMap order = point.row("SELECT * FROM `order` WHERE uuid = 'o1'");
        QCOMPARE(order["shift_uuid"].toString(), QStringLiteral("s-1"));
        QCOMPARE(order["number"].toString(), QStringLiteral("8"));
        QCOMPARE(order["created_by"].toInt(), 7);
        QCOMPARE(order["table_uuid"].toString(), QStringLiteral("A"));
        QCOMPARE(order["status"].toString(), QStringLiteral("cooking"));

        const OpenedContent opened = openedContent(point);
        QCOMPARE(opened.fullReceipts.size(), 2);
        const QVariantMap l1 = opened.fullReceipts[0]["legal_entity_uuid"] == "L1" ? opened.fullReceipts[0]
                                                                                  : opened.fullReceipts[1];
        const QVariantMap l2 = opened.fullReceipts[0]["legal_entity_uuid"] == "L2" ? opened.fullReceipts[0]
                                                                                  : opened.fullReceipts[1];
        QCOMPARE(l1["taxation"].toString(), QStringLiteral("osn")); // from the first receipt met
        QCOMPARE(l2["taxation"].toString(), QStringLiteral("psn"));
        for (const QVariantMap &receipt : opened.fullReceipts) {
            QCOMPARE(receipt["shift_uuid"].toString(), QStringLiteral("s-1"));
            QCOMPARE(receipt["is_paid"].toInt(), 0);
            QCOMPARE(receipt["total_amount"].toInt(), 0);
            QCOMPARE(receipt["created_by"].toInt(), 7);
        }

        // i1, i2 and i4 in L1's receipt, i5 in L2's; i3 was returned.
        QCOMPARE(opened.copies.size(), 4);
        QHash<int, QVariantMap> byMenu;
        for (const QVariantMap &copy : opened.copies)
            byMenu.insert(copy["menu_id"].toInt(), copy);
        QCOMPARE(byMenu[40]["receipt_uuid"], l1["uuid"]);
        QCOMPARE(byMenu[42]["receipt_uuid"], l1["uuid"]);
        QCOMPARE(byMenu[43]["receipt_uuid"], l2["uuid"]);
        QCOMPARE(byMenu[41]["quantity"].toDouble(), 2.0);
        QCOMPARE(byMenu[41]["total"].toInt(), 200);
        QCOMPARE(byMenu[41]["created_by"].toInt(), 7);
        // A discount on an item of the same receipt follows the copy.
        QCOMPARE(byMenu[41]["discount_parent_receipt_item_uuid"], byMenu[40]["uuid"]);
        QCOMPARE(byMenu[42]["discount_parent_receipt_item_uuid"].toString(), QStringLiteral("i1"));

        const QList<QVariantMap> changes =
            point.rows("SELECT * FROM receipt_item_recipe_change WHERE uuid NOT IN ('rc-live', 'rc-gone')");
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0]["receipt_item_uuid"], byMenu[43]["uuid"]);
        QCOMPARE(changes[0]["price"].toInt(), 30);

        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-unpaid'")["deleted_at"].toLongLong() > 0);
        QVERIFY(point.row("SELECT * FROM receipt_item WHERE uuid = 'i6'")["deleted_at"].toLongLong() > 0);
        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-pre1'")["deleted_at"].isNull());

        const QStringList journal = point.journal();
        QCOMPARE(journal.size(), 1 + 2 + 2 + 4 + 1);
        QCOMPARE(journal.first(), QStringLiteral("order o1"));
        const QJsonObject orderBody = point.lastBody("order");
        QCOMPARE(orderBody.value("number").toString(), QStringLiteral("8"));
        QVERIFY(!orderBody.contains("status"));
        QCOMPARE(point.lastBody("receipt_item_recipe_change").value("price").toInt(), 30);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"order", "receipt", "receipt_item"}));
    }

    void aSecondOpeningIsRefused()
    {
        BookingPoint point;
        point.seedBooking();
        seedPrepaid(point);
        openShift(point);
        QCOMPARE(point.run(kOpenBooking, {{"uuid", "bk"}}), QStringList());
        const int journalled = point.journal().size();
        const int items = point.count("receipt_item");
        QCOMPARE(point.run(kOpenBooking, {{"uuid", "bk"}}),
                 QStringList({"Не удалось подтвердить бронирование", "Заказ уже открыт"}));
        QCOMPARE(point.journal().size(), journalled);
        QCOMPARE(point.count("receipt_item"), items);
        QCOMPARE(point.row("SELECT number FROM `order` WHERE uuid = 'o1'")["number"].toString(),
                 QStringLiteral("8"));
    }

    // The second item copied fails: everything, the order's number included,
    // is as before.
    void aFailureMidwayLeavesNothing()
    {
        BookingPoint point;
        point.seedBooking();
        seedPrepaid(point);
        openShift(point);
        point.db.exec("CREATE TRIGGER fail_copy BEFORE INSERT ON receipt_item WHEN NEW.menu_id = 41 "
                      "AND NEW.uuid != 'i2' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QStringList result = point.run(kOpenBooking, {{"uuid", "bk"}});
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().isEmpty());
        const QVariantMap order = point.row("SELECT * FROM `order` WHERE uuid = 'o1'");
        QVERIFY(order["shift_uuid"].isNull() && order["number"].isNull());
        QCOMPARE(point.count("receipt"), 5);
        QCOMPARE(point.count("receipt_item"), 7);
        QVERIFY(point.row("SELECT * FROM receipt WHERE uuid = 'r-unpaid'")["deleted_at"].isNull());
        QVERIFY(point.journal().isEmpty());
        QTest::qWait(20);
        QCOMPARE(tables.count(), 0);
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("withOrder");
        QTest::newRow("unknown booking") << "nope" << true;
        QTest::newRow("empty uuid") << "" << true;
        QTest::newRow("booking without its order") << "bk" << false;
    }
    void notFound()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, withOrder);
        BookingPoint point;
        point.seedBooking();
        if (!withOrder)
            point.db.exec("DELETE FROM `order`");
        QCOMPARE(point.run(kOpenBooking, {{"uuid", uuid}}),
                 QStringList({"Не удалось подтвердить бронирование", "Не найден заказ"}));
        QVERIFY(point.journal().isEmpty());
    }
};

VX4_REGISTER_TEST(TestOpenOrderBookingFlow)
#include "tst_openorderbookingflow.moc"
