#include "appcore/appenv.h"
#include "logcapture.h"
#include "orderqueuedb.h"
#include "pages/orderspage/models/sqlordersviewmodels.h"
#include "services/env/envservice.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Counts the refreshes it starts.
class CountingOrdersModel : public SqlOrdersViewModels
{
public:
    using SqlOrdersViewModels::SqlOrdersViewModels;
    int started = 0;

protected:
    VoidFuture templateUpdate() override
    {
        ++started;
        return SqlOrdersViewModels::templateUpdate();
    }
};

// "uuid:all/ready:number:status" per row, in order.
QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row, 0);
        rows << QStringLiteral("%1:%2/%3:%4:%5")
                    .arg(i.data(SqlOrdersViewModels::UuidRole).toString())
                    .arg(i.data(SqlOrdersViewModels::AllItemsRole).toInt())
                    .arg(i.data(SqlOrdersViewModels::ReadyItemsRole).toInt())
                    .arg(i.data(SqlOrdersViewModels::NumberRole).toInt())
                    .arg(i.data(SqlOrdersViewModels::StatusRole).toString());
    }
    return rows;
}

void waitIdle(SqlOrdersViewModels &model)
{
    QTRY_VERIFY(model.isIdle());
}
}

class TestSqlOrdersViewModels : public QObject
{
    Q_OBJECT
private slots:
    // A refresh reads only the current shift's rows, however many shifts the
    // point kept: every table is searched through an index, and the item
    // counts never leave the item index.
    void queryReadsTheShiftThroughIndexes()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        QSqlQuery plan(db.db());
        QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + SqlOrdersViewModels::querySql()));
        for (const auto &[name, value] : SqlOrdersViewModels::queryBinds(OrderQueueDb::kShift, false))
            plan.bindValue(name, value);
        QVERIFY(plan.exec());
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        const QString text = steps.join(QLatin1Char('\n'));
        for (const QString &step : steps)
            QVERIFY2(!step.startsWith(QLatin1String("SCAN")), qPrintable(text));
        QVERIFY2(steps.contains(QStringLiteral(
                     "SEARCH o USING INDEX idx_order_shift_uuid (shift_uuid=? AND deleted_at=?)")),
                 qPrintable(text));
        QCOMPARE(steps.filter(QStringLiteral("SEARCH r USING INDEX idx_receipt_order_uuid")).size(), 3);
        QCOMPARE(steps.filter(QStringLiteral("SEARCH ri USING COVERING INDEX idx_receipt_item_receipt_uuid")).size(), 3);
    }

    void listsPaidOrdersInWorkOfTheShift()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        SqlOrdersViewModels model(&env);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0); // nothing before the first request

        model.update();
        const QStringList paid{"B:1/1:7:packaged", "A:2/1:7:cooking", "K:1/0:7:given"};
        QTRY_COMPARE(rowsOf(model), paid);

        TermianlConfig terminal;
        terminal.is_show_non_paid_orders = true;
        env.terminalConfig.set(terminal);
        model.update();
        QTRY_COMPARE(rowsOf(model), QStringList({"B:1/1:7:packaged", "A:2/1:7:cooking",
                                                 "D:1/0:0:cooking", "K:1/0:7:given"}));
        terminal.is_show_non_paid_orders = false;
        env.terminalConfig.set(terminal);
        model.update();
        QTRY_COMPARE(rowsOf(model), paid);

        QVERIFY(!model.data(model.index(0), Qt::UserRole).isValid());
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 7).isValid());
        QVERIFY(!model.data(model.index(3), SqlOrdersViewModels::UuidRole).isValid());
        QVERIFY(!model.data(QModelIndex(), SqlOrdersViewModels::UuidRole).isValid());
    }

    // A changed order reaches views as row-level signals, never a reset.
    void changesArriveAsRowSignals()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        SqlOrdersViewModels model(&env);
        model.update();
        QTRY_COMPARE(model.rowCount(), 3);
        waitIdle(model);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(db.exec(QStringLiteral("UPDATE receipt_item SET in_work = 0 WHERE uuid = 'B1'")));
        QVERIFY(db.setStatus(QStringLiteral("A"), QStringLiteral("packaged")));
        emit env.tablesChanged({QStringLiteral("receipt_item")});
        QTRY_COMPARE(removed.size(), 1);
        QTRY_COMPARE(rowsOf(model), QStringList({"A:2/1:7:packaged", "K:1/0:7:given"}));
        QCOMPARE(reset.size(), 0);
        QVERIFY(changed.size() >= 2);
    }

    void refreshesOnlyForItsTables_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("menu alone") << QStringList{"menu"} << 0;
        QTest::newRow("receipt alone") << QStringList{"receipt"} << 0;
        QTest::newRow("menu and order") << QStringList{"menu", "order"} << 1;
        QTest::newRow("shift") << QStringList{"shift"} << 1;
        QTest::newRow("receipt_item") << QStringList{"receipt_item"} << 1;
    }
    void refreshesOnlyForItsTables()
    {
        QFETCH(QStringList, tables);
        OrderQueueDb db;
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        CountingOrdersModel model(&env);
        emit env.tablesChanged(TableSet(tables.begin(), tables.end()));
        QTEST(model.started, "refreshes");
        waitIdle(model);
    }

    // With no current shift the environment is asked for the latest general
    // shift; that refresh lists nothing, the one its change brings lists it.
    void emptyShiftLoadsTheLatestGeneralShift()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        ENVService envService(&env);
        connect(&env, &AppEnv::updateEnvEntity, &envService, &ENVService::updateEnvEntities);
        CountingOrdersModel model(&env);
        model.update();
        QTRY_COMPARE(env.generalShift.get().uuid, OrderQueueDb::kShift);
        QTRY_COMPARE(rowsOf(model).size(), 3);
        QVERIFY(model.started >= 2);
        waitIdle(model);
    }

    void failedQueryKeepsRowsAndLetsPendingRun()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        CountingOrdersModel model(&env);
        model.update();
        QTRY_COMPARE(model.rowCount(), 3);
        waitIdle(model);

        LogCapture log;
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE receipt_item RENAME TO receipt_item_away")));
        const int before = model.started;
        model.update();
        model.update(); // pending behind the failing refresh: it still runs
        QTRY_COMPARE(model.started, before + 2);
        waitIdle(model);
        QCOMPARE(model.rowCount(), 3);
        const QStringList failures =
            log.messages(QStringLiteral("[VMODEL][ORDER] op=load status=error msg=\""));
        QCOMPARE(failures.size(), 2);
        QVERIFY(failures.first().contains(QStringLiteral(" desc=\"")));

        QVERIFY(db.exec(QStringLiteral("ALTER TABLE receipt_item_away RENAME TO receipt_item")));
        QVERIFY(db.addOrder(QStringLiteral("N"), OrderQueueDb::kShift, 600));
        model.update();
        QTRY_COMPARE(model.rowCount(), 4);
        waitIdle(model);
    }
};

VX4_REGISTER_TEST(TestSqlOrdersViewModels)
#include "tst_sqlordersviewmodels.moc"
