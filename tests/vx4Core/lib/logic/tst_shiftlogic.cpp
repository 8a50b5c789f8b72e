#include "logic/shiftlogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "constants/orderconstants.h"

#include <QtTest>

namespace {
const QString G = QStringLiteral("g1");
}

// Shifts: which one is current or latest, the numbers for new shifts and
// orders, and the orders and receipts of a shift.
class TestShiftLogic : public QObject
{
    Q_OBJECT

private slots:
    void emptyDatabaseStartsNumbering()
    {
        OrderLogicDb db;
        const ShiftLogic logic{QString()};
        QCOMPARE(awaited(logic.nextGeneralShiftNumber()), 1);
        QCOMPARE(awaited(logic.nextPersonalShiftNumber(3)), 1);
        QCOMPARE(awaited(logic.maxOrderNumber(true, true)), QStringLiteral("0"));
        QCOMPARE(awaited(logic.maxOrderNumber(false, false)), QStringLiteral("0"));
        QVERIFY(awaited(logic.lastGeneral()).uuid.isEmpty());
        QCOMPARE(awaited(logic.numberReceipt(QStringLiteral("r"))), 1);
    }

    // The newest shift by creation sets the next number, not the greatest one.
    void nextShiftNumberCountsOnFromTheLatest_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("next");
        QTest::newRow("4 then 7") << 4 << 7 << 8;
        QTest::newRow("7 then 4") << 7 << 4 << 5;
    }

    void nextShiftNumberCountsOnFromTheLatest()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, next);
        OrderLogicDb db;
        QVERIFY(db.shift(QStringLiteral("a"), Shift::GENERAL, first, 100));
        QVERIFY(db.shift(QStringLiteral("b"), Shift::GENERAL, second, 200));
        QVERIFY(db.shift(QStringLiteral("pa"), Shift::PERSONAL, first, 100, row({{"user_id", 3}, {"parent_uuid", "a"}})));
        QVERIFY(db.shift(QStringLiteral("pb"), Shift::PERSONAL, second, 200, row({{"user_id", 3}, {"parent_uuid", "b"}})));
        QVERIFY(db.shift(QStringLiteral("px"), Shift::PERSONAL, 50, 300, row({{"user_id", 4}, {"parent_uuid", "b"}})));
        const ShiftLogic logic{QString()};
        QCOMPARE(awaited(logic.nextGeneralShiftNumber()), next);
        QCOMPARE(awaited(logic.nextPersonalShiftNumber(3)), next);
        QCOMPARE(awaited(logic.lastGeneral()).uuid, QStringLiteral("b"));
    }

    void personalShiftsOfAGeneralShift()
    {
        OrderLogicDb db;
        QVERIFY(db.shift(G, Shift::GENERAL, 1, 10));
        QVERIFY(db.shift(QStringLiteral("old"), Shift::PERSONAL, 1, 20,
                         row({{"user_id", 3}, {"parent_uuid", G}, {"closed_at", 25}})));
        QVERIFY(db.shift(QStringLiteral("closed-latest"), Shift::PERSONAL, 2, 30,
                         row({{"user_id", 3}, {"parent_uuid", G}, {"closed_at", 35}})));
        QVERIFY(db.shift(QStringLiteral("open"), Shift::PERSONAL, 1, 40, row({{"user_id", 4}, {"parent_uuid", G}})));
        QVERIFY(db.shift(QStringLiteral("elsewhere"), Shift::PERSONAL, 9, 50,
                         row({{"user_id", 3}, {"parent_uuid", "g0"}})));
        const ShiftLogic logic(G);
        QCOMPARE(awaited(logic.personalByUserId(3)).uuid, QStringLiteral("closed-latest"));
        QVERIFY(awaited(logic.personalByUserId(5)).uuid.isEmpty());
        const QList<Shift> open = awaited(logic.personalShifts());
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].uuid, QStringLiteral("open"));
    }

    // The order-number step asks with the flags of the point's numbering
    // policy: "_with_deleted" counts deleted orders, "shift_" stays in the shift.
    void maxOrderNumberFollowsNumberingPolicy_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("includeDeleted");
        QTest::addColumn<bool>("inShift");
        QTest::addColumn<QString>("number");
        QTest::newRow("shift without deleted") << OrderNumberingPolicy::SHIFT_WITHOUT_DELETED << false << true << "12";
        QTest::newRow("shift with deleted") << OrderNumberingPolicy::SHIFT_WITH_DELETED << true << true << "13";
        QTest::newRow("point without deleted") << OrderNumberingPolicy::POINT_WITHOUT_DELETED << false << false << "7";
        QTest::newRow("point with deleted") << OrderNumberingPolicy::POINT_WITH_DELETED << true << false << "8";
        QTest::newRow("loop 100 with deleted") << OrderNumberingPolicy::LOOP_100_WITH_DELETED << true << false << "8";
    }

    void maxOrderNumberFollowsNumberingPolicy()
    {
        QFETCH(bool, includeDeleted);
        QFETCH(bool, inShift);
        QFETCH(QString, number);
        OrderLogicDb db;
        // By creation time: 12 and a deleted 13 in the shift, then 7 and a
        // deleted 8 in another shift, then an order without number. The
        // greatest number (99, oldest) never wins.
        QVERIFY(db.order(QStringLiteral("oldest"), row({{"shift_uuid", G}, {"number", "99"}, {"created_at", 1}})));
        QVERIFY(db.order(QStringLiteral("a"), row({{"shift_uuid", G}, {"number", "12"}, {"created_at", 10}})));
        QVERIFY(db.order(QStringLiteral("b"), row({{"shift_uuid", G}, {"number", "13"}, {"created_at", 11}, {"deleted_at", 1}})));
        QVERIFY(db.order(QStringLiteral("c"), row({{"shift_uuid", "g2"}, {"number", "7"}, {"created_at", 20}})));
        QVERIFY(db.order(QStringLiteral("d"), row({{"shift_uuid", "g2"}, {"number", "8"}, {"created_at", 21}, {"deleted_at", 1}})));
        QVERIFY(db.order(QStringLiteral("e"), row({{"shift_uuid", G}, {"created_at", 30}})));
        QCOMPARE(awaited(ShiftLogic(G).maxOrderNumber(includeDeleted, inShift)), number);
    }

    void receiptPositionInShift()
    {
        OrderLogicDb db;
        QVERIFY(db.receipt(QStringLiteral("first"), QStringLiteral("o"), QStringLiteral("full"),
                           row({{"shift_uuid", G}, {"created_at", 1}})));
        QVERIFY(db.receipt(QStringLiteral("gone"), QStringLiteral("o"), QStringLiteral("full"),
                           row({{"shift_uuid", G}, {"created_at", 2}, {"deleted_at", 9}})));
        QVERIFY(db.receipt(QStringLiteral("second"), QStringLiteral("o"), QStringLiteral("full"),
                           row({{"shift_uuid", G}, {"created_at", 3}})));
        QVERIFY(db.receipt(QStringLiteral("other"), QStringLiteral("o"), QStringLiteral("full"),
                           row({{"shift_uuid", "g2"}, {"created_at", 0}})));
        const ShiftLogic logic(G);
        QCOMPARE(awaited(logic.numberReceipt(QStringLiteral("second"))), 2);
        QCOMPARE(awaited(logic.numberReceipt(QStringLiteral("gone"))), 1);
        QCOMPARE(awaited(logic.numberReceipt(QStringLiteral("other"))), 1);
        QCOMPARE(awaited(logic.receipts()).size(), 2);
    }

    void unpaidOrderNumbers()
    {
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("o9"), row({{"shift_uuid", G}, {"number", "9"}})));
        QVERIFY(db.order(QStringLiteral("o10"), row({{"shift_uuid", G}, {"number", "10"}})));
        QVERIFY(db.order(QStringLiteral("o11"), row({{"shift_uuid", G}, {"number", "11"}, {"is_paid", 1}})));
        QVERIFY(db.order(QStringLiteral("o12"), row({{"shift_uuid", G}, {"number", "12"}, {"deleted_at", 1}})));
        for (const char *uuid : {"r9a", "r9b"})
            QVERIFY(db.receipt(QString::fromLatin1(uuid), QStringLiteral("o9"), QStringLiteral("full"), row({{"shift_uuid", G}})));
        QVERIFY(db.receipt(QStringLiteral("r10"), QStringLiteral("o10"), QStringLiteral("full"), row({{"shift_uuid", G}})));
        QVERIFY(db.receipt(QStringLiteral("r11"), QStringLiteral("o11"), QStringLiteral("full"),
                           row({{"shift_uuid", G}, {"is_paid", 1}})));
        const ShiftLogic logic(G);
        // Once per order, in text order: "10" before "9".
        QCOMPARE(awaited(logic.numberOrdersWithUnpaidReceipt()), (QList<QString>{"10", "9"}));
        QList<QString> unpaid = awaited(logic.numberUnpaidOrders());
        std::sort(unpaid.begin(), unpaid.end());
        QCOMPARE(unpaid, (QList<QString>{"10", "9"}));
        QCOMPARE(awaited(logic.orders()).size(), 3);
    }

    void previousOrderOfAnOrder_data()
    {
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("previous");
        QTest::newRow("one below") << "g1" << "n5" << "n4";
        QTest::newRow("smallest number of the point takes the next one") << "g2" << "n1" << "n2";
        QTest::newRow("neighbour in another shift") << "g1" << "n1" << "";
        QTest::newRow("neighbour deleted") << "g1" << "n4" << "";
        QTest::newRow("deleted order") << "g1" << "n3-deleted" << "";
        QTest::newRow("unknown order") << "g1" << "nothing" << "";
    }

    void previousOrderOfAnOrder()
    {
        QFETCH(QString, shift);
        QFETCH(QString, order);
        QFETCH(QString, previous);
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("n1"), row({{"shift_uuid", G}, {"number", "1"}})));
        QVERIFY(db.order(QStringLiteral("n2"), row({{"shift_uuid", "g2"}, {"number", "2"}})));
        QVERIFY(db.order(QStringLiteral("n3-deleted"), row({{"shift_uuid", G}, {"number", "3"}, {"deleted_at", 1}})));
        QVERIFY(db.order(QStringLiteral("n4"), row({{"shift_uuid", G}, {"number", "4"}})));
        QVERIFY(db.order(QStringLiteral("n5"), row({{"shift_uuid", G}, {"number", "5"}})));
        QCOMPARE(awaited(ShiftLogic(shift).previosOrder(order)).uuid, previous);
    }
};

VX4_REGISTER_TEST(TestShiftLogic)
#include "tst_shiftlogic.moc"
