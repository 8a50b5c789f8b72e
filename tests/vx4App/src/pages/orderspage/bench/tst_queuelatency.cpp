#include "appcore/appenv.h"
#include "benchfigures.h"
#include "busypointdb.h"
#include "logic/logicservice.h"
#include "pages/orderspage/models/filterordermodel.h"
#include "pages/orderspage/models/sqlordersviewmodels.h"
#include "pointdbfixture.h"
#include "queuebench.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "testrunner.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int Rounds = 21;

bool lists(const QAbstractItemModel &model, const QString &uuid)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(SqlOrdersViewModels::UuidRole).toString() == uuid)
            return true;
    }
    return false;
}

QStringList itemsOf(const QSqlDatabase &db, const QString &order)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ri.uuid FROM receipt_item ri JOIN receipt r "
                                 "ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?"));
    query.addBindValue(order);
    query.exec();
    QStringList items;
    while (query.next())
        items << query.value(0).toString();
    return items;
}
}

// From a received batch (an order packaged, its items ready) to the ready
// panel listing the order: the apply on a pool thread, tablesChanged, the
// view model's re-query and row merge, the proxy's filter.
class BenchQueueLatency : public QObject
{
    Q_OBJECT
private slots:
    void receivedRowsReachTheReadyPanel()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(BusyPoint::fill(db.db()));

        AppEnv env;
        QueueBench::holdCurrentShift(env);
        LogicService logic(&env);
        SqlOrdersViewModels model(&env);
        FilterOrderModel ready(&model);
        ready.filterByReadyOrders();
        FilterOrderModel preparing(&model);
        preparing.filterByPreparingOrders();
        EntitiesUpdater updater(&env, &logic);

        // The reference: one refresh of the model with nothing changed.
        const QList<double> refreshes = QueueBench::refreshTimes(model, Rounds);
        QVERIFY(!refreshes.isEmpty());
        QVERIFY(preparing.rowCount() >= Rounds);

        QStringList orders;
        for (int row = 0; row < preparing.rowCount() && orders.size() < Rounds; ++row)
            orders << preparing.index(row, 0).data(SqlOrdersViewModels::UuidRole).toString();

        QElapsedTimer timer;
        QAtomicInteger<qint64> appliedNs = 0;
        connect(&updater, &EntitiesUpdater::needBackSync, this,
                [&] { appliedNs.storeRelease(timer.nsecsElapsed()); }, Qt::DirectConnection);
        QList<double> latencies;
        QList<double> applies;
        qint64 stamp = 1800000000;
        for (const QString &order : orders) {
            QVERIFY(!lists(ready, order));
            QJsonArray items;
            for (const QString &item : itemsOf(db.db(), order))
                items.append(QJsonObject{{"uuid", item}, {"status", "ready"}, {"updated_at", ++stamp}});
            const QJsonObject batch{
                {"order", QJsonArray{QJsonObject{
                              {"uuid", order}, {"status", "packaged"}, {"updated_at", ++stamp}}}},
                {"receipt_item", items}};
            QVERIFY(BenchFigures::spinUntil([&] { return model.isIdle(); }, 60000));
            appliedNs.storeRelease(0);
            timer.start();
            updater.update(batch);
            QVERIFY(BenchFigures::spinUntil([&] { return lists(ready, order); }, 60000));
            latencies.append(timer.nsecsElapsed() / 1e6);
            QVERIFY(BenchFigures::spinUntil([&] { return appliedNs.loadAcquire() > 0; }, 60000));
            applies.append(appliedNs.loadAcquire() / 1e6);
        }
        updater.waitForJobs();

        BenchFigures::print(
            QStringLiteral("4. received rows to the ready panel, median of %1: ").arg(Rounds)
            + BenchFigures::compare(BenchFigures::median(latencies), BenchFigures::median(refreshes),
                                    QStringLiteral("ms"), QStringLiteral("< 100 ms"))
            + QStringLiteral(" -- of it applying the batch %1 ms; reference: one model refresh")
                  .arg(BenchFigures::median(applies), 0, 'f', 2));
    }
};

VX4_REGISTER_TEST(BenchQueueLatency)

#include "tst_queuelatency.moc"
