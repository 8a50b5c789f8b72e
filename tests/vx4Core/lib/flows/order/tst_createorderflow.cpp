#include "appcore/appcore.h"
#include "orderflowbench.h"
#include "patience.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

// A new order in the open general shift becomes the current order.
class TestCreateOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void refusedOutsideAnOpenShift_data()
    {
        QTest::addColumn<qint64>("createdAt");
        QTest::addColumn<qint64>("closedAt");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no general shift opened yet") << qint64(0) << qint64(0)
                                                      << "Общая смена еще не открыта";
        QTest::newRow("general shift closed") << qint64(1000) << qint64(2000) << "Смена закрыта";
    }
    void refusedOutsideAnOpenShift()
    {
        QFETCH(qint64, createdAt);
        QFETCH(qint64, closedAt);
        QFETCH(QString, reason);
        OrderFlowBench bench;
        QVERIFY(bench.db.isReady());
        bench.openShift(createdAt, closedAt);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QSignalSpy current(&bench.env.selectedOrder, &PrivateEnvVariable::changed);

        QCOMPARE(bench.run("create_order"), (QStringList{"Невозможно создать!", reason}));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM `order`"), 0);
        QVERIFY(bench.journal().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(tables.count(), 0);
        QCOMPARE(current.count(), 0);
    }

    void writesTheOrderAndItsElevenPropertyJournalRow()
    {
        OrderFlowBench bench;
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QSignalSpy inserted(bench.env.syncModel.get(), &SyncModel::inserted);

        QCOMPARE(bench.run("create_order", {{"tableUuid", "demo-table-uuid-1"}}), QStringList());

        const QString uuid = bench.value("SELECT uuid FROM `order`").toString();
        const Order stored = bench.storedOrder(uuid);
        QVERIFY(!uuid.isEmpty());
        QCOMPARE(stored.number, QString("1"));
        QCOMPARE(stored.shift_uuid, OrderFlowBench::kShiftUuid);
        QCOMPARE(stored.status, QString("created"));
        QCOMPARE(stored.table_uuid, QString("demo-table-uuid-1"));
        QCOMPARE(stored.number_guests, 1);
        QCOMPARE(stored.source, QString("local"));
        QCOMPARE(stored.source_type, QString("self"));
        QCOMPARE(stored.created_by, OrderFlowBench::kUserId);
        QVERIFY(stored.created_at > 0);
        QCOMPARE(stored.updated_at, stored.created_at);
        QVERIFY(!stored.is_paid && stored.deleted_at == 0 && stored.client_uuid.isEmpty());

        QCOMPARE(bench.journal(), QStringList{"order " + uuid});
        QStringList keys = bench.journalBody(uuid).keys();
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (QStringList{"created_at", "created_by", "number", "number_guests",
                                    "shift_uuid", "source", "source_type", "status", "table_uuid",
                                    "updated_at", "uuid"}));
        QCOMPARE(bench.journalBody(uuid).value("source_type").toString(), QString("self"));

        QCOMPARE(bench.env.selectedOrder.get().uuid, uuid);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
        QCOMPARE(inserted.count(), 1);
    }

    void takesItsArguments()
    {
        OrderFlowBench bench;
        QCOMPARE(bench.run("create_order", {{"source", "delivery"}, {"source_type", "site"},
                                            {"tableUuid", 5}}),
                 QStringList());
        const Order stored = bench.storedOrder(bench.env.selectedOrder.get().uuid);
        QCOMPARE(stored.source, QString("delivery"));
        QCOMPARE(stored.source_type, QString("site"));
        QVERIFY(stored.table_uuid.isEmpty()); // not a text: no table
    }

    void statusIsTheFirstActiveOne_data()
    {
        QTest::addColumn<QStringList>("statuses"); // id|name|is_active
        QTest::addColumn<QString>("expected");
        QTest::newRow("no status active") << QStringList{"1|new|0"} << "created";
        QTest::newRow("smallest active id wins")
            << QStringList{"5|later|1", "3|accepted|1", "1|off|0"} << "accepted";
    }
    void statusIsTheFirstActiveOne()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, expected);
        OrderFlowBench bench;
        for (const QString &row : statuses) {
            const QStringList f = row.split('|');
            QVERIFY(bench.seed("order_status", SeedRows::values({{"id", f[0].toInt()},
                                                                 {"name", f[1]},
                                                                 {"is_active", f[2].toInt()}})));
        }
        QCOMPARE(bench.run("create_order"), QStringList());
        QCOMPARE(bench.value("SELECT status FROM `order`").toString(), expected);
    }

    // The transaction takes the write lock before the number is drawn.
    void concurrentCreatesAreNumberedApart()
    {
        OrderFlowBench bench;
        std::unique_ptr<IFlow> first(
            FlowFactory::create("create_order", &bench.env, bench.services, {}));
        std::unique_ptr<IFlow> second(
            FlowFactory::create("create_order", &bench.env, bench.services, {}));
        const QFuture<QList<QJSValue>> a = first->run();
        const QFuture<QList<QJSValue>> b = second->run();
        QVERIFY(QTest::qWaitFor([&] { return a.isFinished() && b.isFinished(); }, kEventPatienceMs));
        QVERIFY(a.result().isEmpty());
        QVERIFY(b.result().isEmpty());
        QCOMPARE(bench.count("SELECT COUNT(DISTINCT number) FROM `order`"), 2);
        QCOMPARE(bench.value("SELECT MAX(CAST(number AS INTEGER)) FROM `order`").toInt(), 2);
    }

    // Whoever learns of the result on the GUI thread sees the new order as
    // current.
    void currentOrderIsSetWhenDispatchFinishes()
    {
        TempDataDir data;
        AppCore core;
        Shift shift;
        shift.uuid = OrderFlowBench::kShiftUuid;
        shift.created_at = 1000;
        core.env()->generalShift.set(shift);

        QString seen = QStringLiteral("<not yet>");
        bool done = false;
        QFuture<FlowResult> result = core.dispatch(QStringLiteral("create_order"), QJsonObject());
        result.then(&core, [&](const FlowResult &) {
            seen = core.env()->selectedOrder.get().uuid;
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kEventPatienceMs));
        QVERIFY(!seen.isEmpty());
        QSqlQuery query(QSqlDatabase::database());
        QVERIFY(query.exec("SELECT uuid FROM `order`") && query.next());
        QCOMPARE(seen, query.value(0).toString());
    }
};

// Moving the current order: selecting a stored one, or none.
class TestSelectOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void selectsAStoredOrderOnce()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QSignalSpy current(&bench.env.selectedOrder, &PrivateEnvVariable::changed);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("select_order", {{"uuid", "o-1"}}), QStringList());
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-1"));
        QCOMPARE(current.count(), 1);
        // Unchanged: no second change signal.
        QCOMPARE(bench.run("select_order", {{"uuid", "o-1"}}), QStringList());
        QCOMPARE(current.count(), 1);
        QCOMPARE(tables.count(), 0);
        QVERIFY(bench.journal().isEmpty());
    }

    void aSoftDeletedOrderIsSelectedToo()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-gone", SeedRows::values({{"deleted_at", 500}})));
        QCOMPARE(bench.run("select_order", {{"uuid", "o-gone"}}), QStringList());
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-gone"));
    }

    void anUnknownOrderLeavesTheCurrentOne_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("uuid not stored") << QJsonObject{{"uuid", "o-missing"}}
                                         << QStringList{"Заказ не найден"};
        QTest::newRow("no uuid") << QJsonObject() << QStringList{"Заказ не найден"};
        QTest::newRow("uuid of another type") << QJsonObject{{"uuid", 12}}
                                              << QStringList{"Заказ не найден"};
        QTest::newRow("not an id at all") << QJsonObject{{"uuid", "x' OR '1'='1"}}
                                          << QStringList{"Неверный идентификатор", "uuid"};
    }
    void anUnknownOrderLeavesTheCurrentOne()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QStringList, expected);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QSignalSpy current(&bench.env.selectedOrder, &PrivateEnvVariable::changed);
        QCOMPARE(bench.run("select_order", args), expected);
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-1"));
        QCOMPARE(current.count(), 0);
    }

    void resetLeavesNoCurrentOrder()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QSignalSpy current(&bench.env.selectedOrder, &PrivateEnvVariable::changed);
        QCOMPARE(bench.run("reset_selected_order"), QStringList{"<false>"});
        QVERIFY(bench.env.selectedOrder.get().uuid.isEmpty());
        QCOMPARE(current.count(), 1);
        QCOMPARE(bench.run("reset_selected_order"), QStringList{"<false>"});
        QCOMPARE(current.count(), 1);
    }
};

VX4_REGISTER_TEST(TestCreateOrderFlow)
VX4_REGISTER_TEST(TestSelectOrderFlow)
#include "tst_createorderflow.moc"
