#include "appcore/damagerestart.h"
#include "logcapture.h"
#include "patience.h"
#include "services/db/dbservice.h"
#include "shared/asyncsqlquery.h"
#include "shared/datapaths.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testdb.h"
#include "testrunner.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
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
        // Awaited however late a loaded machine fires it; then long enough
        // for a second one, or for one that should not come, to show.
        if (restarts > 0)
            QTRY_COMPARE(restarted, restarts);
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
        QVERIFY(QTest::qWaitFor([&] { return orders.isFinished(); }, kEventPatienceMs));
        QVERIFY_THROWS_EXCEPTION(DBException, orders.waitForFinished());
        QTRY_COMPARE(restarts, 1);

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

    // The real restart of a GUI program whose platform is named on its
    // command line only, as a kiosk's is: it comes back with the command
    // line as given (QGuiApplication took -platform out of argv), or, when
    // the program cannot be started again, ends with a failure code and one
    // line on stderr saying why.
    void theRestartStartsTheCommandLineAsGiven_data()
    {
        QTest::addColumn<bool>("programGone");
        QTest::newRow("the program comes back") << false;
        QTest::newRow("the program cannot be started again") << true;
    }
    void theRestartStartsTheCommandLineAsGiven()
    {
        QFETCH(bool, programGone);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("appcore_probe"));
        QVERIFY(QFile::copy(QStringLiteral(APPCORE_PROBE), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VX4_PROBE_RESTARTED"})
            env.remove(QString::fromLatin1(name));
        if (programGone)
            env.insert(QStringLiteral("VX4_PROBE_REMOVE_SELF"), QStringLiteral("1"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        const QStringList arguments = {"relaunch", "-platform", "offscreen", "--uuid", "a b"};
        probe.start(program, arguments);
        QVERIFY(probe.waitForFinished(kEventPatienceMs));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QStringList err = QString::fromLocal8Bit(probe.readAllStandardError()).split('\n');
        const QString start = QStringLiteral("probe start: ") + arguments.join(' ');
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        const QStringList failures = err.filter(QStringLiteral("[DB] op=restart status=error"));
        if (!programGone) {
            QCOMPARE(out.count(start), 2);
            QCOMPARE(probe.exitCode(), 0);
            QVERIFY(failures.isEmpty());
            return;
        }
        QCOMPARE(out.count(start), 1);
        QCOMPARE(probe.exitCode(), DamageRestart::relaunchFailedExitCode);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.constFirst().contains(QStringLiteral("execv: No such file or directory")),
                 qPrintable(failures.constFirst()));
    }
};

VX4_REGISTER_TEST(TestDamageRestart)
#include "tst_damagerestart.moc"
