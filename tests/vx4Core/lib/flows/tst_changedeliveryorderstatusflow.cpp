#include "order/orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

// A delivery order moves one step along its chain per run, or closes.
class TestChangeDeliveryOrderStatusFlow : public QObject
{
    Q_OBJECT

private slots:
    void movesOneStep_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("to");
        QTest::newRow("created") << "created" << false << "production";
        QTest::newRow("production") << "production" << false << "preparation";
        QTest::newRow("preparation") << "preparation" << false << "produced";
        QTest::newRow("produced") << "produced" << false << "to_client";
        QTest::newRow("to_client") << "to_client" << false << "given";
        QTest::newRow("given stays") << "given" << false << "given";
        QTest::newRow("closed stays") << "closed" << false << "closed";
        QTest::newRow("letter case is another status") << "Created" << false << "Created";
        QTest::newRow("cancel created") << "created" << true << "closed";
        QTest::newRow("cancel given") << "given" << true << "closed";
        QTest::newRow("cancel closed") << "closed" << true << "closed";
    }
    void movesOneStep()
    {
        QFETCH(QString, from);
        QFETCH(bool, cancel);
        QFETCH(QString, to);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1", SeedRows::values({{"status", from}})));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QCOMPARE(bench.run("change_delivery_order_status_flow",
                           {{"order_uuid", "o-1"}, {"cancel_order", cancel}}),
                 QStringList());
        QCOMPARE(bench.storedOrder("o-1").status, to);
        QVERIFY(bench.storedOrder("o-1").updated_at > 100);
        QCOMPARE(bench.journal(), QStringList{"order o-1"});
        QCOMPARE(bench.journalBody("o-1").contains("status"), from != to || cancel);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
    }

    void theCurrentOrderRunsToTheEnd()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QStringList seen;
        for (int run = 0; run < 6; ++run) {
            QCOMPARE(bench.run("change_delivery_order_status_flow"), QStringList());
            seen << bench.storedOrder("o-1").status;
        }
        QCOMPARE(seen, (QStringList{"production", "preparation", "produced", "to_client", "given",
                                    "given"}));
        QCOMPARE(bench.journal().size(), 6);
    }

    // The current order is refreshed after the commit: a discount flow run
    // next on it saves the new status, not the copy held before.
    void aLaterFlowKeepsTheNewStatus()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seed("menu", SeedRows::values({{"id", 1}, {"uuid", "m1"}, {"price", 10000},
                                                     {"max_discount_percent", 100.0}})));
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));

        QCOMPARE(bench.run("change_delivery_order_status_flow"), QStringList());
        QCOMPARE(bench.env.selectedOrder.get().status, QStringLiteral("production"));
        QCOMPARE(bench.run("change_free_discount_receipt", {{"type", "sum"}, {"value", 100}}),
                 QStringList());
        QCOMPARE(bench.journal().count("order o-1"), 2);
        QCOMPARE(bench.storedOrder("o-1").status, QStringLiteral("production"));
    }

    void anUnknownOrderIsRefused()
    {
        OrderFlowBench bench;
        QCOMPARE(bench.run("change_delivery_order_status_flow", {{"order_uuid", "o-missing"}}),
                 (QStringList{"Заказ не найден!", ""}));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM `order`"), 0);
        QVERIFY(bench.journal().isEmpty());
    }
};

VX4_REGISTER_TEST(TestChangeDeliveryOrderStatusFlow)
#include "tst_changedeliveryorderstatusflow.moc"
