#include "appcore/damagerestart.h"
#include "logcapture.h"
#include "services/db/dbservice.h"
#include "shared/asyncsqlquery.h"
#include "shared/datapaths.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testdb.h"
#include "testrunner.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {
struct Uuid {
    QString uuid;
    void fromQuery(const QSqlQuery &query) { uuid = query.value(QStringLiteral("uuid")).toString(); }
};

QVariant valueOf(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

// A started display's point.db: the point's domain and 2,000 orders, the
// middle leaf page of `order` overwritten.
void seedDamagedPoint()
{
    QVERIFY(!createMigratedPointDb(pointDbPath()).isEmpty());
    QVERIFY(insertOrders(pointDbPath(), 2000));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(pointDbPath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("INSERT INTO config (key, value) VALUES ('domain', 'point7')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    QVERIFY(overwriteMiddleLeafPage(pointDbPath(), QStringLiteral("order")));
}
}

// The display restarts itself once after its database was marked damaged
// while it ran: after the window's notice, never in the middle of a flow,
// and not when the file is no longer marked by then.
class TestDamageRestart : public QObject
{
    Q_OBJECT
private slots:
    void restartsOnceWhenNoFlowRuns_data()
    {
        QTest::addColumn<int>("flowBusyMs");
        QTest::addColumn<bool>("markStays");
        QTest::addColumn<int>("restarts");
        QTest::newRow("no flow running: after the notice") << 0 << true << 1;
        QTest::newRow("a flow running: once it has ended") << 600 << true << 1;
        QTest::newRow("the file set aside meanwhile: never") << 0 << false << 0;
    }

    void restartsOnceWhenNoFlowRuns()
    {
        QFETCH(int, flowBusyMs);
        QFETCH(bool, markStays);
        QFETCH(int, restarts);
        TempDataDir data;
        QFile mark(DbDamageMark::markPath(pointDbPath()));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write("database disk image is malformed");
        mark.close();

        QElapsedTimer since;
        bool flowRunning = flowBusyMs > 0;
        int restarted = 0;
        qint64 restartedAt = -1;
        DamageRestart restart([&] { return flowRunning; },
                              [&] {
                                  ++restarted;
                                  restartedAt = since.elapsed();
                              });
        restart.setDelays(200, 50);
        since.start();
        restart.onDamageMarked(pointDbPath());
        restart.onDamageMarked(pointDbPath()); // the same mark told twice
        if (!markStays)
            DbDamageMark::clear(pointDbPath());
        if (flowBusyMs > 0)
            QTimer::singleShot(flowBusyMs, [&] { flowRunning = false; });
        QTest::qWait(200 + flowBusyMs + 800);
        QCOMPARE(restarted, restarts);
        if (restarts > 0)
            QVERIFY2(restartedAt >= qMax(200, flowBusyMs), qPrintable(QString::number(restartedAt)));
        // A later mark of the same run restarts nothing more.
        restart.onDamageMarked(pointDbPath());
        QTest::qWait(400);
        QCOMPARE(restarted, restarts);
    }

    // Damage found while running: the mark, then the restart, and the start
    // after it comes back on a new file with the point's domain, from which
    // the sign-in pulls the point again; the damaged file is kept aside.
    void aMarkWrittenWhileRunningComesBackOnANewFile()
    {
        TempDataDir data;
        seedDamagedPoint();
        LogCapture log;
        auto service = std::make_unique<DBService>();
        service->run();
        int restarts = 0;
        DamageRestart restart([] { return false; }, [&] {
            ++restarts;
            // What the next start of the display does.
            service.reset();
            service = std::make_unique<DBService>();
            service->run();
        });
        restart.setDelays(100, 50);
        QObject::connect(service.get(), &DBService::damageMarked, &restart, &DamageRestart::onDamageMarked);

        QFuture<QList<Uuid>> orders = AsyncSQLQuery::select<Uuid>(QStringLiteral("SELECT * FROM `order`"));
        QVERIFY(QTest::qWaitFor([&] { return orders.isFinished(); }, 20000));
        QVERIFY_THROWS_EXCEPTION(DBException, orders.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(restarts, 1, 10000);

        QCOMPARE(valueOf(service->database(), QStringLiteral("SELECT value FROM config WHERE key = 'domain'"))
                     .toString(),
                 QStringLiteral("point7"));
        QCOMPARE(valueOf(service->database(), QStringLiteral("SELECT count(*) FROM `order`")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));
        QCOMPARE(QFileInfo(pointDbPath()).dir().entryList({QStringLiteral("point.db.damaged-*")}, QDir::Files).size(), 3);
        QCOMPARE(log.messages(QStringLiteral("[DB] op=restart status=ok")).size(), 1);
        QTest::qWait(300);
        QCOMPARE(restarts, 1);
    }
};

VX4_REGISTER_TEST(TestDamageRestart)
#include "tst_damagerestart.moc"
