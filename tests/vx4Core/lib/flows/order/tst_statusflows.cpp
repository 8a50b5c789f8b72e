#include "orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

// An order's status set as given; a receipt item's preparation moved on by
// one step with its time row.
class TestOrderStatusFlow : public QObject
{
    Q_OBJECT

private slots:
    void setsTheStatus_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("changed"); // the order whose status changes
        QTest::newRow("the named order") << QJsonObject{{"order_uuid", "o-2"}, {"status", "packaged"}}
                                         << "o-2";
        QTest::newRow("no order named: the current one") << QJsonObject{{"status", "packaged"}}
                                                         << "o-1";
    }
    void setsTheStatus()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, changed);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedOrder("o-2"));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("order_status", args), QStringList());
        const Order stored = bench.storedOrder(changed);
        QCOMPARE(stored.status, QString("packaged"));
        QVERIFY(stored.updated_at > 100);
        QCOMPARE(bench.journal(), QStringList{"order " + changed});
        QCOMPARE(bench.journalBody(changed).value("status").toString(), QString("packaged"));
        // The current order follows its stored row, and only its own.
        const Order current = bench.env.selectedOrder.get();
        QCOMPARE(current.uuid, QString("o-1"));
        QCOMPARE(current.status, changed == "o-1" ? QString("packaged") : QString("created"));
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
    }

    void refusesWithoutATarget_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty status") << QJsonObject{{"order_uuid", "o-1"}, {"status", ""}}
                                      << QStringList{"Невозможно изменить заказ", "Статус не указан"};
        QTest::newRow("unknown order")
            << QJsonObject{{"order_uuid", "o-missing"}, {"status", "packaged"}}
            << QStringList{"Заказ не найден!", ""};
    }
    void refusesWithoutATarget()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QStringList, expected);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QCOMPARE(bench.run("order_status", args), expected);
        QCOMPARE(bench.storedOrder("o-1").status, QString("created"));
        QVERIFY(bench.journal().isEmpty());
    }
};

class TestReceiptItemStatusFlow : public QObject
{
    Q_OBJECT

private slots:
    void stepsThroughPreparation()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        const QJsonObject args{{"uuid", "i-1"}};
        const auto state = [&bench] {
            return bench
                .value("SELECT ri.status || '|' || (s.preparing_at > 0) || '|' || "
                       "IFNULL(s.ready_at > 0, 0) || '|' || s.receipt_item_uuid FROM receipt_item ri "
                       "JOIN receipt_item_status_at s ON s.uuid = ri.uuid")
                .toString();
        };

        QCOMPARE(bench.run("receipt_item_status", args), QStringList());
        QCOMPARE(state(), QString("preparing|1|0|i-1"));
        QCOMPARE(bench.run("receipt_item_status", args), QStringList());
        QCOMPARE(state(), QString("ready|1|1|i-1"));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM receipt_item_status_at"), 1);
        QCOMPARE(bench.journal(),
                 (QStringList{"receipt_item i-1", "receipt_item_status_at i-1", "receipt_item i-1",
                              "receipt_item_status_at i-1"}));
        QVERIFY(bench.journalBody("i-1").contains("ready_at"));
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                 (TableSet{"receipt_item", "receipt_item_status_at"}));

        // Ready is the last step: nothing more is written.
        QCOMPARE(bench.run("receipt_item_status", args), QStringList());
        QCOMPARE(bench.journal().size(), 4);
    }

    void anExistingTimeRowIsKept()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1", SeedRows::values({{"status", "preparing"}})));
        QVERIFY(bench.seed("receipt_item_status_at",
                           SeedRows::values({{"uuid", "i-1"}, {"receipt_item_uuid", "i-1"},
                                             {"preparing_at", 500}, {"created_at", 500},
                                             {"updated_at", 500}})));
        QCOMPARE(bench.run("receipt_item_status", {{"uuid", "i-1"}}), QStringList());
        QCOMPARE(bench.value("SELECT preparing_at FROM receipt_item_status_at").toInt(), 500);
        QVERIFY(bench.value("SELECT ready_at FROM receipt_item_status_at").toLongLong() > 500);
    }

    void refusesAMissingItem_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("no such item") << "i-missing";
        QTest::newRow("deleted item") << "i-gone";
        QTest::newRow("no uuid") << "";
    }
    void refusesAMissingItem()
    {
        QFETCH(QString, uuid);
        OrderFlowBench bench;
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-gone", "r-1", SeedRows::values({{"deleted_at", 5}})));
        QCOMPARE(bench.run("receipt_item_status", {{"uuid", uuid}}),
                 (QStringList{"Невозможно изменить заказ", "Позиция не найдена"}));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM receipt_item_status_at"), 0);
        QVERIFY(bench.journal().isEmpty());
    }
};

VX4_REGISTER_TEST(TestOrderStatusFlow)
VX4_REGISTER_TEST(TestReceiptItemStatusFlow)
#include "tst_statusflows.moc"
