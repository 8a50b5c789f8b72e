#include "appcore/appapiserviceenv.h"
#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "fakeserver.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "flowvalues.h"
#include "logcapture.h"
#include "patience.h"
#include "logic/logicservice.h"
#include "otherwriter.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/db/dbservice.h"
#include "services/db/migrations/migrationcatalogue.h"
#include "services/devices/scanservice.h"
#include "services/env/envservice.h"
#include "services/logs/logservice.h"
#include "services/useraccess/useraccessservice.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testdb.h"
#include "testrunner.h"

#include <QtTest>
#include <memory>

namespace {
const QString kSyncOff = QStringLiteral("/terminal/v1/sync-off");

// What the test makes the point schema's one-step migration do.
struct SchemaFaults {
    bool failUp = false;
};

// The real cumulative migration, made to fail on request.
class FaultyCumulative : public IMigration
{
public:
    explicit FaultyCumulative(const SchemaFaults *faults)
        : m_real(cumulativeMigration()), m_faults(faults)
    {
    }
    QString name() const override { return m_real->name(); }
    bool up(const QSqlDatabase &db) override { return !m_faults->failUp && m_real->up(db); }
    bool down(const QSqlDatabase &db) override { return m_real->down(db); }

private:
    std::unique_ptr<IMigration> m_real;
    const SchemaFaults *m_faults;
};

// The real services, noting each start and stop in one journal.
class JournalDBService : public DBService
{
public:
    JournalDBService(QStringList *journal, const SchemaFaults *faults)
        : DBService(pointMigrations(), std::make_unique<FaultyCumulative>(faults)),
          m_journal(journal)
    {
        setFailureNotice([journal](const QString &, const QString &text) { *journal << text; });
    }
    void run() override
    {
        *m_journal << QStringLiteral("db:run");
        DBService::run();
    }
    void stop() override
    {
        *m_journal << QStringLiteral("db:stop");
        DBService::stop();
    }

private:
    QStringList *m_journal;
};

class JournalENVService : public ENVService
{
public:
    JournalENVService(AppEnv *env, QStringList *journal) : ENVService(env), m_journal(journal)
    {
        setArguments({});
    }
    void run() override
    {
        *m_journal << QStringLiteral("env:run");
        ENVService::run();
    }
    void stop() override
    {
        *m_journal << QStringLiteral("env:stop");
        ENVService::stop();
    }

protected:
    void showDatabaseError() override { *m_journal << QStringLiteral("env:database-error"); }

private:
    QStringList *m_journal;
};

class JournalLogService : public LogService
{
public:
    explicit JournalLogService(QStringList *journal) : m_journal(journal) {}
    void run() override
    {
        *m_journal << QStringLiteral("log:run");
        LogService::run();
    }
    void stop() override
    {
        *m_journal << QStringLiteral("log:stop");
        LogService::stop();
    }

private:
    QStringList *m_journal;
};

class JournalScanService : public ScanService
{
public:
    explicit JournalScanService(QStringList *journal) : m_journal(journal) {}
    void run() override { *m_journal << QStringLiteral("scan:run"); }
    void stop() override
    {
        *m_journal << QStringLiteral("scan:stop");
        if (failStop)
            throw TextException(QStringLiteral("scanner busy"), QString());
    }
    bool failStop = false;

private:
    QStringList *m_journal;
};

// The access services, noting each start and stop.
class JournalUserAccessService : public UserAccessService
{
public:
    JournalUserAccessService(AppEnv *env, QStringList *journal)
        : UserAccessService(env), m_journal(journal)
    {
    }
    void run() override { *m_journal << QStringLiteral("user:run"); }
    void stop() override { *m_journal << QStringLiteral("user:stop"); }

private:
    QStringList *m_journal;
};

class JournalBusinessAccessService : public BusinessAccessService
{
public:
    JournalBusinessAccessService(AppEnv *env, LogicService *logic, QStringList *journal)
        : BusinessAccessService(env, logic), m_journal(journal)
    {
    }
    void run() override { *m_journal << QStringLiteral("business:run"); }
    void stop() override { *m_journal << QStringLiteral("business:stop"); }

private:
    QStringList *m_journal;
};

// Table names and definitions of a point database, in a fixed order.
QStringList schemaOf(const QSqlDatabase &db)
{
    QStringList schema;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                              "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"));
    while (query.next())
        schema << query.value(0).toString() + ' ' + query.value(1).toString() + ' '
                      + query.value(2).toString();
    return schema;
}

// The schema a fresh start of the application creates.
QStringList freshSchema()
{
    static const QStringList schema = [] {
        QTemporaryDir dir;
        const QString path = createMigratedPointDb(dir.filePath(QStringLiteral("point.db")));
        QStringList result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("fresh-schema"));
            db.setDatabaseName(path);
            db.open();
            result = schemaOf(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fresh-schema"));
        return result;
    }();
    return schema;
}

// A signed-in display with data in both databases: the real database,
// configuration, log and API services on a private data folder, the
// loopback server behind the API client.
struct Terminal {
    TempDataDir data;
    FakeServer server;
    QStringList journal;
    SchemaFaults faults;
    JournalLogService log{&journal};
    JournalDBService db{&journal, &faults};
    AppEnv env;
    JournalENVService envService{&env, &journal};
    VXAPI api;
    AppApiServiceEnv apiEnv{&env};
    VXApiService apiService{&apiEnv, &api};
    JournalScanService scan{&journal};
    LogicService logic{&env};
    JournalUserAccessService userAccess{&env, &journal};
    JournalBusinessAccessService businessAccess{&env, &logic, &journal};
    AppServices services;

    Terminal()
    {
        server.installAsProxy();
        log.startWriter();
        db.run();
        exec(QStringLiteral("INSERT INTO config (key, value, updated_at) "
                            "VALUES ('domain', 'point1', 1), ('currency', '$', 1)"));
        exec(QStringLiteral("INSERT INTO `order` (uuid, number) VALUES ('o-1', '7')"));
        envService.run();
        env.serverHost.set(QStringLiteral("vx.test"));
        env.useHttps.set(false);
        env.deviceUuid.set(QStringLiteral("dev-1"));
        QFuture<QJsonObject> token = apiService.requestToken(QStringLiteral("point1"));
        QTRY_VERIFY_WITH_TIMEOUT(token.isFinished(), kEventPatienceMs);

        services.dbService = &db;
        services.envService = &envService;
        services.logService = &log;
        services.apiService = &apiService;
        services.scanService = &scan;
        services.userAccessService = &userAccess;
        services.businessAccessService = &businessAccess;

        QSqlQuery logs(DbConnectionRegistry::instance()->logDatabase());
        logs.exec(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, "
                                 "is_sync) VALUES (1, 2, 'before removal', 'f.cpp', 1, 'F::g', 0)"));
        env.generalShift.set(shift());
        journal.clear();
    }

    static Shift shift()
    {
        Shift s;
        s.uuid = QStringLiteral("s-1");
        return s;
    }

    void exec(const QString &sql) { QVERIFY2(QSqlQuery(db.database()).exec(sql), qPrintable(sql)); }
    int count(const QString &sql) const
    {
        QSqlQuery query(db.database());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
    int logCount(const QString &where) const
    {
        QSqlQuery query(DbConnectionRegistry::instance()->logDatabase());
        return query.exec(QStringLiteral("SELECT count(*) FROM logs WHERE ") + where) && query.next()
                   ? query.value(0).toInt()
                   : -1;
    }

    QStringList run()
    {
        std::unique_ptr<IFlow> flow(
            FlowFactory::create(QStringLiteral("remove_db"), &env, services,
                                QJsonObject{{QStringLiteral("ignored"), 1}}));
        const QFuture<QList<QJSValue>> result = flow->run();
        if (!result.isFinished())
            return {QStringLiteral("<not finished>")};
        return flowValueTexts(result.result());
    }
};

const QStringList kStops = {"db:stop", "env:stop", "log:stop", "scan:stop", "business:stop",
                            "user:stop"};
const QStringList kRestarts = {"log:run", "db:run", "env:run", "user:run", "business:run"};
}

// Removing the local data: empty databases with the current schema, the
// services started again, and a failed step reported as a failure.
class TestRemoveDbFlow : public QObject
{
    Q_OBJECT
private slots:
    void wipesBothDatabasesAndStartsTheServicesAgain_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("server reachable") << false;
        QTest::newRow("server unreachable") << true;
    }
    void wipesBothDatabasesAndStartsTheServicesAgain()
    {
        QFETCH(bool, serverDown);
        Terminal d;
        d.server.setDown(serverDown);
        QCOMPARE(d.env.pointDomain.get(), QStringLiteral("point1"));
        QSignalSpy loggedOut(&d.env, &AppEnv::logOut);
        QSignalSpy failedRequests(&d.api, &VXAPI::errorRequest);

        // A second removal repeats every step on the empty databases.
        for (int round = 1; round <= 2; ++round) {
            QCOMPARE(d.run(), QStringList{"<false>"});
            QCOMPARE(d.journal, kStops + kRestarts);
            d.journal.clear();

            QCOMPARE(schemaOf(d.db.database()), freshSchema());
            QCOMPARE(d.count("SELECT count(*) FROM `order`"), 0);
            QCOMPARE(d.count("SELECT count(*) FROM config"), 0);
            QCOMPARE(d.count("SELECT count(*) FROM migrations"), 50);
            QCOMPARE(d.logCount("message = 'before removal'"), 0);
            QVERIFY(d.logCount("1") >= 0); // the log table is back

            QVERIFY(d.env.pointDomain.get().isEmpty());
            QVERIFY(d.env.generalShift.get().uuid.isEmpty());
            QCOMPARE(loggedOut.count(), round);
            // Unreachable: the request goes out and fails unseen (Qt may
            // resend it, so the client's count of failures tells).
            if (serverDown)
                QTRY_COMPARE(failedRequests.count(), round);
            else
                QTRY_COMPARE(d.server.count(kSyncOff), round);
        }
    }

    // A point database that cannot be dropped, or a log that cannot be
    // emptied, refuses the removal whole: every table keeps its rows, the
    // domain stays, the log is kept and the server is not told to stop
    // synchronising.
    void failedStepIsReportedAndTheServicesStillComeBack_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<int>("orders"); // rows left in `order`, -1 without the table
        QTest::addColumn<bool>("wiped");  // domain, log rows and sync-off
        QTest::newRow("a service cannot stop")
            << "stop" << QStringList{"Не удалось остановить службы", "scanner busy"} << 0 << true;
        QTest::newRow("another connection writes past the busy timeout")
            << "busy" << QStringList{"Не удалось удалить данные", "Таблицы базы данных не удалены"}
            << 1 << false;
        QTest::newRow("another connection writes to the log past the busy timeout")
            << "logBusy" << QStringList{"Не удалось удалить данные", "Журнал программы не очищен"}
            << 1 << false;
        QTest::newRow("the schema cannot be created again")
            << "up" << QStringList{"Не удалось создать базу данных заново", "Неизвестная ошибка"}
            << -1 << true;
    }
    void failedStepIsReportedAndTheServicesStillComeBack()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, result);
        QFETCH(int, orders);
        QFETCH(bool, wiped);
        Terminal d;
        LogCapture capture;
        d.scan.failStop = fault == QLatin1String("stop");
        d.faults.failUp = fault == QLatin1String("up");
        d.exec(QStringLiteral("PRAGMA busy_timeout = 200"));
        QVERIFY(QSqlQuery(DbConnectionRegistry::instance()->logDatabase())
                    .exec(QStringLiteral("PRAGMA busy_timeout = 200")));

        {
            OtherWriter writer(d.db.path());
            OtherWriter logWriter(logsDbPath());
            if (fault == QLatin1String("busy"))
                QVERIFY(writer.hold());
            if (fault == QLatin1String("logBusy"))
                QVERIFY(logWriter.hold());
            QCOMPARE(d.run(), result);
        }

        for (const QString &step : kStops + kRestarts)
            QVERIFY2(d.journal.contains(step), qPrintable(step));
        QCOMPARE(d.count("SELECT count(*) FROM `order`"), orders);
        QCOMPARE(capture.messages(QStringLiteral("[FLOW][REMOVEDB]")).size(), 1);
        if (wiped) {
            QTRY_COMPARE(d.server.count(kSyncOff), 1);
            QCOMPARE(d.logCount("message = 'before removal'"), 0);
            return;
        }
        QCOMPARE(schemaOf(d.db.database()), freshSchema());
        QCOMPARE(d.count("SELECT count(*) FROM config WHERE key = 'domain'"), 1);
        QCOMPARE(d.env.pointDomain.get(), QStringLiteral("point1"));
        QCOMPARE(d.logCount("message = 'before removal'"), 1);
        QTest::qWait(100);
        QCOMPARE(d.server.count(kSyncOff), 0);
    }
};

VX4_REGISTER_TEST(TestRemoveDbFlow)

#include "tst_removedbflow.moc"
