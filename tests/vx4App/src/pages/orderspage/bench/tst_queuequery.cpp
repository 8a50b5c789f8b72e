#include "appcore/appenv.h"
#include "benchfigures.h"
#include "busypointdb.h"
#include "pages/orderspage/models/sqlordersviewmodels.h"
#include "pointdbfixture.h"
#include "queuebench.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int Runs = 41;

// The shift's orders alone, through the same index and in the same order:
// the floor under the queue's statement, which adds the two item counts.
const QString kFloorSql = QStringLiteral(
    "SELECT o.uuid, o.number, o.created_at, o.status, 0 AS ready_receipt_items, "
    "0 AS all_receipt_items FROM `order` o "
    "WHERE o.shift_uuid = :shift AND o.deleted_at IS NULL AND (:show_unpaid = 1 OR o.is_paid = 1) "
    "ORDER BY o.created_at");

bool prepare(QSqlQuery &query, const QString &sql, const SqlBinds &binds)
{
    if (!query.prepare(sql)) {
        qWarning() << query.lastError().text();
        return false;
    }
    for (const auto &[name, value] : binds)
        query.bindValue(name, value);
    return true;
}

// Milliseconds per run of the statement with its rows read, median of `Runs`.
double medianMs(QSqlQuery &query, int *rows)
{
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!query.exec()) {
            qWarning() << query.lastError().text();
            return -1;
        }
        QList<SqlOrder> read;
        while (query.next()) {
            SqlOrder order;
            order.fromQuery(query);
            read.append(order);
        }
        times.append(timer.nsecsElapsed() / 1e6);
        *rows = int(read.size());
    }
    return BenchFigures::median(times);
}
}

// The queue's order query on 50,000 orders and 400,000 receipt items over 60
// shifts, the current one holding 300 orders.
class BenchQueueQuery : public QObject
{
    Q_OBJECT
private slots:
    void orderQueryOnABusyPoint()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QElapsedTimer fill;
        fill.start();
        QVERIFY(BusyPoint::fill(db.db()));
        BenchFigures::print(QStringLiteral("busy point database filled in %1 ms").arg(fill.elapsed()));

        const SqlBinds binds =
            SqlOrdersViewModels::queryBinds(BusyPoint::currentShiftUuid(), false);
        QSqlQuery plan(db.db());
        QVERIFY(prepare(plan, QStringLiteral("EXPLAIN QUERY PLAN ") + SqlOrdersViewModels::querySql(),
                        binds));
        QVERIFY(plan.exec());
        while (plan.next())
            BenchFigures::print(QStringLiteral("queue query plan: ") + plan.value(3).toString());

        QSqlQuery query(db.db());
        QVERIFY(prepare(query, SqlOrdersViewModels::querySql(), binds));
        int rows = 0;
        const double queryMs = medianMs(query, &rows);
        QVERIFY(queryMs >= 0);
        QVERIFY(rows > 0);
        QSqlQuery floor(db.db());
        QVERIFY(prepare(floor, kFloorSql, binds));
        int floorRows = 0;
        const double floorMs = medianMs(floor, &floorRows);
        BenchFigures::print(
            QStringLiteral("1. queue order query, median of %1 (%2 orders listed): ").arg(Runs).arg(rows)
            + BenchFigures::compare(queryMs, floorMs, QStringLiteral("ms"), QStringLiteral("< 20 ms"))
            + QStringLiteral(" -- reference: the shift's %1 orders without the item counts").arg(floorRows));

        // The whole refresh as the display runs it: statement on a pool
        // thread, rows read there, merged on this thread.
        AppEnv env;
        QueueBench::holdCurrentShift(env);
        SqlOrdersViewModels model(&env);
        const QList<double> refreshes = QueueBench::refreshTimes(model, Runs);
        QVERIFY(!refreshes.isEmpty());
        QCOMPARE(model.rowCount(), rows);
        BenchFigures::print(
            QStringLiteral("1b. queue model refresh, median of %1: ").arg(Runs)
            + BenchFigures::compare(BenchFigures::median(refreshes), queryMs, QStringLiteral("ms"),
                                    QStringLiteral("< 20 ms"))
            + QStringLiteral(" -- reference: the statement alone"));
    }
};

VX4_REGISTER_TEST(BenchQueueQuery)

#include "tst_queuequery.moc"
