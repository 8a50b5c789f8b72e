#include "orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
bool seedKeg(const OrderFlowBench &bench, const QString &uuid, double used)
{
    return bench.seed("keg", SeedRows::values({{"uuid", uuid}, {"quantity", 50.0},
                                               {"used_quantity", used}, {"created_at", 1},
                                               {"updated_at", 1}}));
}

bool seedKegAction(const OrderFlowBench &bench, const QString &uuid, const QString &keg,
                   const QString &item, double quantity)
{
    return bench.seed("keg_action",
                      SeedRows::values({{"uuid", uuid}, {"keg_uuid", keg}, {"type", "sale"},
                                        {"receipt_item_uuid", item}, {"quantity", quantity},
                                        {"created_at", 1}, {"updated_at", 1}}));
}

int journalRowsOf(const OrderFlowBench &bench, const QString &entity)
{
    return int(bench.journal().filter(QLatin1Char(' ') + entity).size());
}
}

// Clearing an order writes off its items, deletes its receipts and returns
// its kegs' volume; the order row stays.
class TestClearOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void clearsItemsReceiptsAndKegs()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1", SeedRows::values({{"discount_amount", 300}})));
        QVERIFY(bench.seedReceipt("r-2", "o-1", SeedRows::values({{"type", "advance"}})));
        QVERIFY(bench.seedReceipt("r-ret", "o-1", SeedRows::values({{"type", "return"}})));
        QVERIFY(bench.seedItem("i-1", "r-1", SeedRows::values({{"in_work", 1},
                                                               {"discount_parent_receipt_item_uuid",
                                                                "i-2"}})));
        QVERIFY(bench.seedItem("i-2", "r-1"));
        QVERIFY(bench.seedItem("i-3", "r-2"));
        QVERIFY(bench.seedItem("i-ret", "r-ret"));
        QVERIFY(seedKeg(bench, "k-1", 5.0));
        QVERIFY(seedKeg(bench, "k-2", 3.0));
        QVERIFY(seedKegAction(bench, "a-1", "k-1", "i-1", 1.5));
        QVERIFY(seedKegAction(bench, "a-2", "k-1", "i-2", 0.5));
        QVERIFY(seedKegAction(bench, "a-3", "k-2", "i-ret", 1.0));
        QVERIFY(seedKegAction(bench, "a-4", "k-none", "i-3", 2.0));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("clear_order", {{"uuid", "o-1"}, {"reason_uuid", "reason-1"}}),
                 QStringList());

        // A keg poured twice gets both volumes back and is written once.
        QCOMPARE(bench.value("SELECT used_quantity FROM keg WHERE uuid = 'k-1'").toDouble(), 3.0);
        QCOMPARE(bench.value("SELECT used_quantity FROM keg WHERE uuid = 'k-2'").toDouble(), 2.0);
        QCOMPARE(journalRowsOf(bench, "k-1"), 1);
        QCOMPARE(journalRowsOf(bench, "k-2"), 1);
        QCOMPARE(bench.count("SELECT COUNT(*) FROM keg_action WHERE deleted_at IS NULL"), 0);

        QCOMPARE(bench.count("SELECT COUNT(*) FROM receipt_item WHERE deleted_at IS NOT NULL "
                             "AND warehouse_writeoff_reason_uuid = 'reason-1'"),
                 3);
        QVERIFY(bench.value("SELECT deleted_at FROM receipt_item WHERE uuid = 'i-ret'").isNull());
        QCOMPARE(bench.value("SELECT in_work FROM receipt_item WHERE uuid = 'i-1'").toInt(), 0);
        QVERIFY(bench.value("SELECT discount_parent_receipt_item_uuid FROM receipt_item "
                             "WHERE uuid = 'i-1'").isNull());
        // Only what changed travels; an item keeps its updated_at.
        QVERIFY(bench.journalBody("i-1").contains("in_work"));
        QVERIFY(bench.journalBody("i-1").contains("discount_parent_receipt_item_uuid"));
        QVERIFY(!bench.journalBody("i-2").contains("in_work"));
        QVERIFY(!bench.journalBody("i-2").contains("discount_parent_receipt_item_uuid"));
        QCOMPARE(bench.journalBody("i-2").value("updated_at").toInt(), 100);

        QCOMPARE(bench.count("SELECT COUNT(*) FROM receipt WHERE deleted_at IS NOT NULL "
                             "AND IFNULL(discount_amount, 0) = 0"),
                 2);
        QVERIFY(bench.value("SELECT deleted_at FROM receipt WHERE uuid = 'r-ret'").isNull());
        QCOMPARE(bench.storedOrder("o-1").updated_at, qlonglong(100));
        QCOMPARE(bench.journal().size(), 2 + 4 + 3 + 2);

        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                 (TableSet{"keg", "keg_action", "receipt_item", "receipt"}));
    }

    void anOrderWithNothingToClear()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QCOMPARE(bench.run("clear_order", {{"uuid", "o-1"}}), QStringList());
        QVERIFY(bench.journal().isEmpty());
        QTRY_COMPARE(tables.count(), 1);
    }

    // The rule judges the order being cleared, not the current one.
    void refusedByTheEditRule_data()
    {
        QTest::addColumn<bool>("shiftClosed");
        QTest::addColumn<int>("clearedPaid");
        QTest::addColumn<int>("currentPaid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another order, paid") << false << 1 << 0 << "Заказ оплачен";
        QTest::newRow("shift closed") << true << 0 << 0 << "Смена закрыта";
    }
    void refusedByTheEditRule()
    {
        QFETCH(bool, shiftClosed);
        QFETCH(int, clearedPaid);
        QFETCH(int, currentPaid);
        QFETCH(QString, reason);
        OrderFlowBench bench;
        if (shiftClosed)
            bench.openShift(1000, 2000);
        QVERIFY(bench.seedOrder("o-1", SeedRows::values({{"is_paid", clearedPaid}})));
        QVERIFY(bench.seedOrder("o-current", SeedRows::values({{"is_paid", currentPaid}})));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-current"));

        QCOMPARE(bench.run("clear_order", {{"uuid", "o-1"}}),
                 (QStringList{"Невозможно очистить заказ", reason}));
        QVERIFY(bench.value("SELECT deleted_at FROM receipt_item WHERE uuid = 'i-1'").isNull());
        QVERIFY(bench.journal().isEmpty());
    }

    void theCurrentOrderPaidDoesNotBlockAnother()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedOrder("o-current", SeedRows::values({{"is_paid", 1}})));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-current"));
        QCOMPARE(bench.run("clear_order", {{"uuid", "o-1"}}), QStringList());
        QVERIFY(bench.value("SELECT deleted_at FROM receipt_item WHERE uuid = 'i-1'").toLongLong() > 0);
    }
};

VX4_REGISTER_TEST(TestClearOrderFlow)
#include "tst_clearorderflow.moc"
