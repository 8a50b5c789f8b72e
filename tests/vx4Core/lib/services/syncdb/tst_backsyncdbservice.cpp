#include "appcore/appenv.h"
#include "fakeclock.h"
#include "fakeserver.h"
#include "fulldiskvfs.h"
#include "logcapture.h"
#include "otherwriter.h"
#include "patience.h"
#include "models/syncmodel.h"
#include "repos/syncrepo.h"
#include "services/db/dbservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "services/vxapi/vxapi.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "pointdbfixture.h"
#include "tempdatadir.h"
#include "testdb.h"
#include "testrunner.h"
#include "waitingrequests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
const QString syncPath = QStringLiteral("/terminal/v2/sync-db");
const char *const killedChildVariable = "VX4_BACKSYNC_KILLED_CHILD";
const QString killedChildClass = QStringLiteral("TestBackSyncKilledOnceAnswered");
const QString answeredLine = QStringLiteral("[SYNC][HTTP] op=answered");

// The child's log: printed as it comes, and the process killed (SIGKILL,
// nothing more runs) at the first line saying a request was answered.
void dieOnceAnswered(const QString &message, const char *, const char *, int, int)
{
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);
    if (message.startsWith(answeredLine))
        ::raise(SIGKILL);
}

template<typename T>
bool finishes(QFuture<T> future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
}

Sync journalRow(const QString &uuid, const QString &name, const QJsonObject &body)
{
    Sync sync;
    sync.uuid = uuid;
    sync.entity_uuid = QStringLiteral("entity-") + uuid;
    sync.name = name;
    sync.body = body;
    sync.updated_by = 42;
    return sync;
}

// The signals of one service in the order they arrived on this thread.
class Recorder : public QObject
{
public:
    explicit Recorder(BackSyncDBService *service)
    {
        auto note = [this](const QString &event) { events << event; };
        connect(service, &ISyncDBService::tableSyncing, this,
                [note](const QString &table) { note("syncing " + table); });
        connect(service, &ISyncDBService::tableSynced, this,
                [note](const QString &table) { note("synced " + table); });
        connect(service, &ISyncDBService::syncFinished, this, [note] { note("syncFinished"); });
        connect(service, &BackSyncDBService::waitingFirstSyncChanged, this,
                [note] { note("waitingFirstSyncChanged"); });
        connect(service, &ISyncDBService::firstSyncFinished, this,
                [note] { note("firstSyncFinished"); });
        connect(service, &BackSyncDBService::timeout, this,
                [note](int ms) { note("timeout " + QString::number(ms)); });
    }
    QStringList events;
};

// A received batch being stored: holds the turn to write from another
// thread until released, or for `ms`.
class StoringBatch
{
public:
    explicit StoringBatch(int ms)
        : m_thread([this, ms] {
              const ReceivedWriteTurn turn;
              m_holding = true;
              QElapsedTimer held;
              held.start();
              while (!m_done && held.elapsed() < ms)
                  QThread::msleep(5);
          })
    {
        while (!m_holding)
            QThread::msleep(1);
    }
    ~StoringBatch() { done(); }
    void done()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A point database, the fake server signed in, and the service on them.
struct Fixture {
    PointDbFixture db{PointDbFixture::Started};
    FakeServer server;
    VXAPI api;
    AppEnv env;
    FakeClock clock;
    std::unique_ptr<BackSyncDBService> service;

    Fixture()
    {
        server.installAsProxy();
        server.setClock(clock.now().toSecsSinceEpoch());
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        const QFuture<QJsonObject> token =
            api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        finishes(token);
        service = std::make_unique<BackSyncDBService>(&api, &env);
        service->setClock(clock.source());
    }

    ~Fixture() { service.reset(); }

    void configure(int periodMs = 30000, int timeoutMs = 30000, int rows = 100, bool enabled = true)
    {
        SyncConfig config;
        config.http_sync_ms = periodMs;
        config.http_sync_timeout_ms = timeoutMs;
        config.rows_to_sent = rows;
        config.enabled = enabled;
        env.syncConfig.set(config);
    }

    void answerSync(const QJsonObject &answer)
    {
        server.route("POST", syncPath, [answer](const FakeRequest &) {
            return FakeResponse::json(answer);
        });
    }

    QList<FakeRequest> syncRequests() const { return server.requests(syncPath); }

    // The journal rows the last exchange uploaded.
    QJsonArray lastUpload() const { return syncRequests().constLast().json().array(); }

    void journal(int count, const QString &prefix = QStringLiteral("j"))
    {
        QList<Sync> rows;
        for (int i = 0; i < count; ++i)
            rows << journalRow(prefix + QString::number(i), QStringLiteral("max_logs"), {{"n", i}});
        finishes(env.syncModel->insert(rows));
    }

    // One exchange that succeeds: the service reports later failures in
    // batches from then on.
    bool succeedOnce()
    {
        QSignalSpy finished(service.get(), &ISyncDBService::syncFinished);
        service->syncAndWait();
        return finished.count() > 0 || finished.wait(kEventPatienceMs);
    }
};
}

class TestBackSyncDBService : public QObject
{
    Q_OBJECT

private slots:
    // A device that never exchanged asks for everything (one period before
    // the epoch), applies table by table, then releases the loading page.
    void firstExchangeOfAFreshDevice()
    {
        Fixture f;
        const qint64 serverTime = f.server.now();
        f.server.tables().upsert("order", {{"uuid", "o1"}, {"updated_at", 5}, {"number", "12"}}, 1);
        f.server.tables().upsert(
            "shift", {{"uuid", "s1"}, {"type", "general"}, {"number", 1}, {"created_at", 100}}, 1);
        Recorder recorder(f.service.get());

        f.service->run();
        QTRY_VERIFY(recorder.events.contains("timeout 30000"));

        const FakeRequest request = f.syncRequests().constFirst();
        QCOMPARE(request.query.queryItemValue("updated_after"), QStringLiteral("-30"));
        const QStringList tables =
            request.query.allQueryItemValues("return_only[]", QUrl::FullyDecoded);
        QCOMPARE(tables, f.service->syncTableNames());
        QCOMPARE(tables.size(), 61);
        QVERIFY(std::is_sorted(tables.begin(), tables.end()));
        QCOMPARE(recorder.events,
                 QStringList({"syncing order", "synced order", "syncing shift", "synced shift",
                              "syncFinished", "waitingFirstSyncChanged", "firstSyncFinished",
                              "timeout 30000"}));
        QVERIFY(!f.service->waitingFirstSync());
        QCOMPARE(f.db.scalar("SELECT number FROM `order` WHERE uuid = 'o1'").toString(), QStringLiteral("12"));
        QCOMPARE(f.db.scalar("SELECT value FROM config WHERE key = 'last_update'").toLongLong(), serverTime);
        QTRY_COMPARE(f.env.lastUpdate.get(), serverTime);
    }

    void asksOnePeriodBeforeTheLastExchange_data()
    {
        QTest::addColumn<qlonglong>("lastUpdate");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QString>("updatedAfter");
        QTest::newRow("default period") << qlonglong(1000) << 30000 << "970";
        QTest::newRow("longer period") << qlonglong(1000) << 45000 << "955";
        QTest::newRow("whole seconds only") << qlonglong(1000) << 1999 << "999";
    }

    void asksOnePeriodBeforeTheLastExchange()
    {
        QFETCH(qlonglong, lastUpdate);
        QFETCH(int, periodMs);
        QFETCH(QString, updatedAfter);
        Fixture f;
        f.configure(periodMs);
        f.env.lastUpdate.set(lastUpdate);
        f.service->syncAndWait();
        QCOMPARE(f.syncRequests().constLast().query.queryItemValue("updated_after"), updatedAfter);
    }

    // With data from an earlier run the loading page goes on at once; the
    // exchange later does not release it a second time.
    void localDataReleasesTheFirstSyncAtOnce()
    {
        Fixture f;
        f.env.lastUpdate.set(1000);
        f.server.route("POST", syncPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"timestamp", 2000}}).delayed(300);
        });
        LogCapture log;
        Recorder recorder(f.service.get());
        QSignalSpy first(f.service.get(), &ISyncDBService::firstSyncFinished);

        f.service->run();
        QTRY_COMPARE(first.count(), 1);
        QCOMPARE(recorder.events.mid(0, 3),
                 QStringList({"waitingFirstSyncChanged", "firstSyncFinished", "syncFinished"}));
        QCOMPARE(log.messages("[SYNC] op=firstSync status=released reason=local_data").size(), 1);
        QTRY_VERIFY(recorder.events.contains("timeout 30000"));
        QCOMPARE(first.count(), 1);
    }

    void warnsAboutAWrongClock_data()
    {
        QTest::addColumn<int>("serverAhead");
        QTest::addColumn<bool>("warned");
        QTest::newRow("300 s is tolerated") << 300 << false;
        QTest::newRow("301 s ahead") << 301 << true;
        QTest::newRow("301 s behind") << -301 << true;
    }

    void warnsAboutAWrongClock()
    {
        QFETCH(int, serverAhead);
        QFETCH(bool, warned);
        Fixture f;
        f.server.setClock(f.clock.now().toSecsSinceEpoch() + serverAhead);
        QSignalSpy errors(f.service.get(), &IService::error);
        QSignalSpy finished(f.service.get(), &ISyncDBService::syncFinished);
        f.service->syncAndWait();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(errors.count(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Неправильно установлено время!"));
            QVERIFY(errors.at(0).at(1).toString().startsWith("Действительное время: "));
        }
        // The data is applied either way.
        QTRY_COMPARE(f.env.lastUpdate.get(), f.server.now());
    }

    // Without a timestamp the period is kept; unknown and empty tables are
    // passed over silently.
    void answerWithoutTimestampOrKnownTables()
    {
        Fixture f;
        f.env.lastUpdate.set(1000);
        f.answerSync({{"tables",
                       QJsonObject{{"receipt_item_status_at", QJsonArray{QJsonObject{{"uuid", "x"}}}},
                                   {"table", QJsonArray()},
                                   {"hall", QJsonArray{QJsonObject{{"id", 3}, {"name", "Hall"}}}}}}});
        Recorder recorder(f.service.get());
        QSignalSpy errors(f.service.get(), &IService::error);
        f.service->syncAndWait();
        QTRY_VERIFY(recorder.events.contains("timeout 30000"));
        QCOMPARE(recorder.events.mid(0, 2), QStringList({"syncing hall", "synced hall"}));
        QCOMPARE(f.env.lastUpdate.get(), qlonglong(1000));
        QVERIFY(!f.db.scalar("SELECT value FROM config WHERE key = 'last_update'").isValid());
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM receipt_item_status_at").toInt(), 0);
        QCOMPARE(errors.count(), 0);
    }

    // The bad table does not keep out the tables after it; the exchange still
    // fails, so the whole period is asked for again.
    void aFailingTableDoesNotLoseTheOthers()
    {
        Fixture f;
        // Every write to `order` fails as a damaged statement would.
        QVERIFY(f.db.exec("CREATE TRIGGER vx_broken BEFORE INSERT ON `order` "
                          "BEGIN SELECT vx_no_such_function(); END"));
        f.answerSync({{"timestamp", f.server.now()},
                      {"tables", QJsonObject{
                                     {"hall", QJsonArray{QJsonObject{{"id", 1}, {"name", "Hall"}}}},
                                     {"order", QJsonArray{QJsonObject{{"uuid", "o1"}}}},
                                     {"shift", QJsonArray{QJsonObject{{"uuid", "s1"},
                                                                      {"type", "general"},
                                                                      {"number", 1},
                                                                      {"created_at", 100}}}}}}});
        LogCapture log;
        QSignalSpy errors(f.service.get(), &BackSyncDBService::syncError);
        f.service->syncAndWait();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), AppException().message());
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM hall").toInt(), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM shift").toInt(), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
        QCOMPARE(f.env.lastUpdate.get(), qlonglong(0));
        QVERIFY(f.service->waitingFirstSync());
        QCOMPARE(log.messages("[SYNC] op=updateTable status=error msg=").size(), 1);
    }

    // Damaged pages of `order` behind a whole header and migrations table
    // fail every pull; the first failure marks the file, and the next start
    // sets it aside, keeps the point's domain and pulls the point again.
    void damagedOrderPagesAreSetAsideAndThePointPulledAgain()
    {
        TempDataDir data;
        {
            DBService service;
            service.run();
            QSqlQuery query(service.database());
            QVERIFY(query.exec("INSERT INTO `order` (uuid, number, updated_at) VALUES ('local', '1', 1)"));
            QVERIFY(query.exec("INSERT INTO config (key, value) VALUES ('domain', 'point1')"));
        }
        QVERIFY(overwriteTablePages(pointDbPath(), QStringLiteral("order")));

        FakeServer server;
        server.installAsProxy();
        server.tables().upsert("order", {{"uuid", "o1"}, {"updated_at", 5}, {"number", "12"}}, 1);
        server.tables().upsert("order", {{"uuid", "o2"}, {"updated_at", 6}, {"number", "13"}}, 1);
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        QVERIFY(finishes(api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"))));
        LogCapture log;
        // One start of the display: the database service, then a pull.
        const auto start = [&api](const std::function<void(const DBService &, bool pulled)> &check) {
            DBService database;
            database.run();
            AppEnv env;
            BackSyncDBService service(&api, &env);
            QSignalSpy finished(&service, &ISyncDBService::syncFinished);
            service.syncAndWait();
            check(database, finished.count() > 0);
        };

        start([](const DBService &, bool pulled) { QVERIFY(!pulled); });
        QCOMPARE(log.messages("[DB] op=query status=damaged").size(), 1);
        QVERIFY(log.messages("[DB] op=open status=damaged").isEmpty());
        QVERIFY(QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));

        start([](const DBService &database, bool pulled) {
            QVERIFY(pulled);
            QSqlQuery query(database.database());
            QVERIFY(query.exec("SELECT uuid FROM `order` ORDER BY uuid"));
            QStringList orders;
            while (query.next())
                orders << query.value(0).toString();
            QCOMPARE(orders, QStringList({"o1", "o2"}));
            QVERIFY(query.exec("SELECT value FROM config WHERE key = 'domain'") && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("point1"));
        });
        QCOMPARE(log.messages("[DB] op=open status=damaged").size(), 1);
        QVERIFY(!QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));
        const QDir folder = QFileInfo(pointDbPath()).dir();
        const QStringList kept = folder.entryList({QStringLiteral("point.db.damaged-*")}, QDir::Files);
        QCOMPARE(kept.filter(QRegularExpression(QStringLiteral("\\d$"))).size(), 1); // -wal, -shm beside
    }

    // A master display whose server is away answered a handheld's order
    // "ok", so only its journal holds the order's rows; then its database is
    // found damaged and it restarts. The rows come over to the new file and
    // reach the server once it answers, as they were; the window says how
    // many came over.
    void unsentRowsOfADamagedFileReachTheServerAfterTheRestart()
    {
        TempDataDir data;
        FakeServer server;
        server.installAsProxy();
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        QVERIFY(finishes(api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"))));
        const QJsonObject order{{"uuid", "h-order"}, {"number", "77"}, {"comment", "1.50 'x'"},
                                {"updated_by", 3}, {"updated_at", 5}};
        const QJsonObject item{{"uuid", "h-item"}, {"receipt_uuid", "h-receipt"}, {"updated_by", 3},
                               {"updated_at", 5}};
        server.setDown(true);
        {
            DBService database;
            database.run();
            QVERIFY(QSqlQuery(database.database())
                        .exec("INSERT INTO config (key, value) VALUES ('domain', 'point1')"));
            AppEnv env;
            BackSyncDBService service(&api, &env);
            // What the peer mesh does before it answers the handheld.
            QVERIFY(finishes(QtConcurrent::run([&service, order, item] {
                service.journalBackSync({{"order", QJsonArray{order}}, {"receipt_item", QJsonArray{item}}});
            })));
            service.syncAndWait(); // the server is away
        }
        // A later read finds the pages of `order` damaged and marks the file.
        QVERIFY(overwriteTablePages(pointDbPath(), QStringLiteral("order")));
        {
            QFile mark(DbDamageMark::markPath(pointDbPath()));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.write("database disk image is malformed");
        }

        server.setDown(false);
        const qsizetype before = server.requests(syncPath).size(); // tried while it was away
        DBService database;
        QSignalSpy shown(&database, &IService::error);
        database.run();
        AppEnv env;
        BackSyncDBService service(&api, &env);
        QSignalSpy finished(&service, &ISyncDBService::syncFinished);
        service.syncAndWait();
        QCOMPARE(finished.count(), 1);
        QList<QJsonObject> uploaded;
        for (const FakeRequest &request : server.requests(syncPath).mid(before)) {
            for (const QJsonValue &change : request.json().array())
                uploaded << change.toObject();
        }
        QCOMPARE(uploaded, (QList<QJsonObject>{{{"table", "order"}, {"fields", order}},
                                               {{"table", "receipt_item"}, {"fields", item}}}));
        QSqlQuery journal(database.database());
        QVERIFY(journal.exec("SELECT count(*) FROM sync WHERE is_sync = 0") && journal.next());
        QCOMPARE(journal.value(0).toInt(), 0);
        QTRY_COMPARE(shown.count(), 1);
        const QString text = shown.first().at(1).toString();
        QVERIFY2(text.contains(QStringLiteral("Перенесено неотправленных изменений: 2")), qPrintable(text));
    }

    // Nothing moves the watermark unless the rows were stored: the exchange
    // fails, the stored and the in-memory last_update stay, and the next
    // exchange asks for the same period, then takes the rows.
    void watermarkMovesOnlyWithStoredRows_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("tables is not an object") << "tables text" << "[SYNC] op=readAnswer status=error";
        QTest::newRow("tables is a list of rows") << "tables rows" << "[SYNC] op=readAnswer status=error";
        QTest::newRow("a table value is not an array")
            << "table object" << "[SYNC] op=readAnswer status=error table=\"order\"";
        QTest::newRow("the commit finds the disk full")
            << "full disk" << "[SYNC] op=updateTable status=error";
        QTest::newRow("last_update cannot be stored")
            << "config refused" << "[SYNC][HTTP] op=sent status=error";
    }

    void watermarkMovesOnlyWithStoredRows()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        FullDiskVfs::install(); // before the worker's connection opens
        Fixture f;
        f.env.lastUpdate.set(1000);
        QVERIFY(f.db.exec("INSERT INTO config (key, value) VALUES ('last_update', '1000')"));
        const QJsonObject order{{"uuid", "o1"}, {"number", "12"}, {"updated_at", 5}};
        f.server.tables().upsert("order", order, f.server.now());

        QJsonObject answer{{"timestamp", f.server.now()}};
        if (fault == QLatin1String("tables text"))
            answer.insert("tables", "order");
        else if (fault == QLatin1String("tables rows"))
            answer.insert("tables", QJsonArray{order});
        else if (fault == QLatin1String("table object"))
            answer.insert("tables", QJsonObject{{"order", order}});
        if (answer.contains("tables"))
            f.server.respondOnce("POST", syncPath, FakeResponse::json(answer));
        else if (fault == QLatin1String("full disk"))
            FullDiskVfs::fail(pointDbPath());
        else
            QVERIFY(f.db.exec("CREATE TRIGGER vx_refuse BEFORE INSERT ON config "
                              "WHEN NEW.key = 'last_update' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

        LogCapture log;
        QSignalSpy errors(f.service.get(), &BackSyncDBService::syncError);
        f.service->syncAndWait();
        FullDiskVfs::stop();
        QTRY_COMPARE(errors.count(), 1);
        QVERIFY2(!log.messages(logLine).isEmpty(), qPrintable(log.messages("[SYNC").join('\n')));
        QCOMPARE(f.env.lastUpdate.get(), qlonglong(1000));
        QCOMPARE(f.db.scalar("SELECT value FROM config WHERE key = 'last_update'").toString(),
                 QStringLiteral("1000"));
        QCOMPARE(f.syncRequests().constLast().query.queryItemValue("updated_after"),
                 QStringLiteral("970"));

        f.db.exec("DROP TRIGGER IF EXISTS vx_refuse");
        QSignalSpy finished(f.service.get(), &ISyncDBService::syncFinished);
        f.service->syncAndWait();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(f.syncRequests().constLast().query.queryItemValue("updated_after"),
                 QStringLiteral("970"));
        QCOMPARE(f.db.scalar("SELECT number FROM `order` WHERE uuid = 'o1'").toString(),
                 QStringLiteral("12"));
        QCOMPARE(f.env.lastUpdate.get(), f.server.now());
    }

    // Rows the table cannot take are left out; the good rows are stored, the
    // watermark moves, and a shift with a text time never becomes current.
    void badRowsDoNotHoldBackTheirTable_data()
    {
        QTest::addColumn<QJsonValue>("badShift");
        QTest::newRow("a NULL where NOT NULL") << QJsonValue(QJsonObject{
            {"uuid", "bad"}, {"type", "general"}, {"number", QJsonValue()}, {"created_at", 900}});
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("bad"));
        QTest::newRow("text in a time column") << QJsonValue(QJsonObject{
            {"uuid", "bad"}, {"type", "general"}, {"number", 9}, {"created_at", "yesterday"}});
    }

    void badRowsDoNotHoldBackTheirTable()
    {
        QFETCH(QJsonValue, badShift);
        Fixture f;
        const QJsonObject current{
            {"uuid", "s1"}, {"type", "general"}, {"number", 1}, {"created_at", 100}};
        const QJsonObject older{
            {"uuid", "s0"}, {"type", "general"}, {"number", 0}, {"created_at", 50}};
        f.answerSync({{"timestamp", f.server.now()},
                      {"tables", QJsonObject{{"shift", QJsonArray{older, badShift, current}}}}});
        LogCapture log;
        QSignalSpy errors(f.service.get(), &BackSyncDBService::syncError);
        QSignalSpy finished(f.service.get(), &ISyncDBService::syncFinished);
        f.service->syncAndWait();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM shift").toInt(), 2);
        QCOMPARE(f.db.scalar("SELECT uuid FROM shift WHERE type = 'general' "
                             "ORDER BY created_at DESC LIMIT 1").toString(),
                 QStringLiteral("s1"));
        QCOMPARE(log.messages("[SYNC] op=updateTable status=skipped table=\"shift\"").size(), 1);
        QCOMPARE(f.env.lastUpdate.get(), f.server.now());
    }

    // Once an exchange succeeded, transport failures are shown on every
    // fifth; the server's own refusals every time.
    void failuresAreReportedInBatches()
    {
        Fixture f;
        QVERIFY(f.succeedOnce());
        QSignalSpy errors(f.service.get(), &BackSyncDBService::syncError);
        QSignalSpy pushed(f.service.get(),
                          QOverload<IService::PushType, QString, bool>::of(&IService::push));

        f.server.setDown(true);
        for (int i = 1; i <= 4; ++i)
            f.service->syncAndWait();
        QTest::qWait(50);
        QCOMPARE(errors.count(), 0);
        f.service->syncAndWait();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.at(0).at(0).value<IService::PushType>(), IService::SyncFailure);
        QVERIFY(pushed.at(0).at(1).toString().startsWith("Не удалось синхронизировать данные: "));
        f.service->syncAndWait();
        QTest::qWait(50);
        QCOMPARE(errors.count(), 1);

        f.server.setDown(false);
        f.server.route("POST", syncPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"code", 500}, {"message", "down"}}, 500);
        });
        f.service->syncAndWait();
        f.service->syncAndWait();
        QTRY_COMPARE(errors.count(), 3);
    }

    // A time-out halves the next upload; full uploads grow it back.
    void uploadShrinksAfterATimeoutAndGrowsBack()
    {
        Fixture f;
        f.configure(30000, 300, 4);
        f.journal(200);
        LogCapture log;
        f.server.respondOnce("POST", syncPath, FakeResponse::noResponse());
        f.service->syncAndWait();
        QCOMPARE(f.lastUpload().size(), 4);
        QCOMPARE(log.messages("[SYNC] op=batch status=shrink rows=2").size(), 1);

        for (int i = 0; i < 20; ++i) {
            f.service->syncAndWait();
            QCOMPARE(f.lastUpload().size(), 2);
        }
        QCOMPARE(log.messages("[SYNC] op=batch status=grow rows=4").size(), 1);
        f.service->syncAndWait();
        QCOMPARE(f.lastUpload().size(), 4);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 1").toInt(), 44);
    }

    // A big upload goes gzipped; the rows carry their author and are marked
    // delivered once the server took them.
    void journalUploadIsCompressedAndMarked()
    {
        Fixture f;
        const QString comment(600, QLatin1Char('x'));
        QList<Sync> rows;
        for (int i = 0; i < 3; ++i)
            rows << journalRow(QStringLiteral("g%1").arg(i), QStringLiteral("max_logs"),
                               {{"comment", comment}, {"updated_by", 1}});
        QVERIFY(finishes(f.env.syncModel->insert(rows)));
        QTRY_COMPARE(f.env.syncModel->rowCount(), 3);

        QVERIFY(f.succeedOnce());
        const FakeRequest request = f.syncRequests().constLast();
        QCOMPARE(request.header("Content-Encoding"), QByteArray("gzip"));
        QVERIFY(request.decodedBody().size() > 1024);
        QVERIFY(request.body.size() < request.decodedBody().size());
        const QJsonArray upload = request.json().array();
        QCOMPARE(upload.size(), 3);
        QCOMPARE(upload.at(0)["table"].toString(), QStringLiteral("max_logs"));
        QCOMPARE(upload.at(0)["fields"]["updated_by"].toInt(), 42);
        QCOMPARE(upload.at(0)["fields"]["comment"].toString(), comment);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
        QTRY_COMPARE(f.env.syncModel->rowCount(), 0);
    }

    // stop() keeps the GUI thread's events running while the exchange ends,
    // returns only then, and no cycle starts after it.
    void stopDuringAnExchange()
    {
        Fixture f;
        f.configure(200);
        f.server.route("POST", syncPath, [&f](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"timestamp", f.server.now()}}).delayed(400);
        });
        f.service->run();
        QVERIFY(f.server.waitForRequests(f.server.requests().size() + 1, kEventPatienceMs));

        bool ticked = false;
        QTimer::singleShot(50, [&ticked] { ticked = true; });
        f.service->stop();
        QVERIFY(ticked);
        QCOMPARE(f.db.scalar("SELECT value FROM config WHERE key = 'last_update'").toLongLong(),
                 f.server.now());
        QVERIFY(f.service->waitingFirstSync());
        const int requests = f.syncRequests().size();
        QTest::qWait(500);
        QCOMPARE(f.syncRequests().size(), requests);
    }

    void disabledSyncIsSilent()
    {
        Fixture f;
        f.configure(30000, 30000, 100, false);
        f.journal(1);
        Recorder recorder(f.service.get());
        LogCapture log;
        f.service->syncAndWait();
        QTest::qWait(50);
        QCOMPARE(f.syncRequests().size(), 0);
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(log.messages("[SYNC]").isEmpty());
    }

    // Kinds in name order, rows of a kind in journal order; rows that can
    // never be sent leave the journal without a request.
    void pushReplaysTheRequestJournal()
    {
        Fixture f;
        f.server.route("*", "/terminal/v1/*", [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs({
            journalRow("w1", "warehouse_writeoff", {{"type_operation", "post"}, {"qty", 1}}),
            journalRow("o1", "orders", {{"type_operation", "post"}, {"n", 1}}),
            journalRow("w2", "warehouse_writeoff", {{"type_operation", "patch"}, {"id", 42}, {"qty", 2}}),
            journalRow("i1", "warehouse_invoice", {{"type_operation", "delete"}}),
            journalRow("r1", "receipt", {{"type_operation", "post"}}),
            journalRow("o2", "orders", {{"type_operation", "get"}}),
        })));
        QSignalSpy finished(f.service.get(), &BackSyncDBService::httpSyncFinished);
        f.service->syncAndWait();

        QStringList sent;
        QList<QJsonObject> bodies;
        for (const FakeRequest &request : f.server.requests()) {
            if (!request.path.startsWith("/terminal/v1/") || request.path.endsWith("/oauth/token"))
                continue;
            sent << QString::fromLatin1(request.method) + ' ' + request.path.mid(12);
            bodies << request.json().object();
        }
        QCOMPARE(sent, QStringList({"POST /orders", "DELETE /warehouse/invoices/0",
                                    "POST /warehouse/writeoffs",
                                    "PATCH /warehouse/writeoffs/42"}));
        QCOMPARE(bodies.at(3), QJsonObject({{"id", 42}, {"qty", 2}}));
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
        QTRY_COMPARE(finished.count(), 1);
    }

    // Each row is marked as soon as its own request went through, so a
    // failure later in the batch does not send it (and create it) again.
    // Transport failures are shown on every fifth.
    void pushFailureKeepsWhatWasDelivered()
    {
        Fixture f;
        f.server.route("POST", "/terminal/v1/orders", [](const FakeRequest &request) {
            if (request.json().object().value("n").toInt() == 2)
                return FakeResponse::closeConnection();
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        QList<Sync> rows;
        for (int n = 1; n <= 3; ++n)
            rows << journalRow(QStringLiteral("o%1").arg(n), "orders", {{"type_operation", "post"}, {"n", n}});
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(rows)));
        QSignalSpy pushed(f.service.get(),
                          QOverload<IService::PushType, QString, bool>::of(&IService::push));
        auto sentOf = [&f](int n) {
            int count = 0;
            for (const FakeRequest &request : f.server.requests("/terminal/v1/orders"))
                count += request.json().object().value("n").toInt() == n;
            return count;
        };

        f.service->syncAndWait();
        QCOMPARE(f.db.scalar("SELECT group_concat(uuid) FROM http_sync WHERE is_sync = 1").toString(),
                 QStringLiteral("o1"));
        QCOMPARE(sentOf(3), 0);
        for (int i = 0; i < 4; ++i)
            f.service->syncAndWait();
        QCOMPARE(sentOf(1), 1);
        QTRY_COMPARE(pushed.count(), 1);
        QVERIFY(pushed.at(0).at(1).toString().startsWith("Не удалось синхронизировать http-данные: "));
    }

    // A request the server took goes out once, even when its mark cannot be
    // written: the replay stops there and marks it first the next time. A
    // request the server did not answer readably stays unsent and goes again.
    void replayedRequestIsSentOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("firstSent"); // requests of o1 over two cycles
        QTest::addColumn<int>("secondSent");
        QTest::addColumn<QString>("unsent");
        QTest::newRow("the mark keeps failing") << "mark" << 1 << 0 << "o1,o2";
        QTest::newRow("the mark fails once") << "mark once" << 1 << 1 << "";
        QTest::newRow("a 200 with an HTML body") << "html" << 2 << 0 << "o1,o2";
    }
    void replayedRequestIsSentOnce()
    {
        QFETCH(QString, fault);
        QFETCH(int, firstSent);
        QFETCH(int, secondSent);
        QFETCH(QString, unsent);
        Fixture f;
        const bool html = fault == QLatin1String("html");
        f.server.route("POST", "/terminal/v1/orders", [html](const FakeRequest &) {
            if (html)
                return FakeResponse::raw(200, "<html><body>Sign in</body></html>", "text/html");
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs({
            journalRow("o1", "orders", {{"type_operation", "post"}, {"n", 1}}),
            journalRow("o2", "orders", {{"type_operation", "post"}, {"n", 2}}),
        })));
        if (fault.startsWith(QLatin1String("mark")))
            QVERIFY(f.db.exec("CREATE TRIGGER refuse_mark BEFORE UPDATE ON http_sync "
                              "BEGIN SELECT RAISE(ABORT, 'marks refused'); END"));
        LogCapture log;

        f.service->syncAndWait();
        if (fault == QLatin1String("mark once"))
            QVERIFY(f.db.exec("DROP TRIGGER refuse_mark"));
        f.service->syncAndWait();

        auto sentOf = [&f](int n) {
            int count = 0;
            for (const FakeRequest &request : f.server.requests("/terminal/v1/orders"))
                count += request.json().object().value("n").toInt() == n;
            return count;
        };
        QCOMPARE(sentOf(1), firstSent);
        QCOMPARE(sentOf(2), secondSent);
        QCOMPARE(f.db.scalar("SELECT group_concat(uuid) FROM "
                             "(SELECT uuid FROM http_sync WHERE is_sync = 0 ORDER BY id)")
                     .toString(),
                 unsent);
        QVERIFY(!log.messages("[SYNC][HTTP] op=sent status=error").isEmpty());
    }

    // The exchange whose journal rows cannot be marked is a failed exchange:
    // the rows stay unsent and go with the next one.
    void exchangeWhoseMarkFailsIsAFailure()
    {
        Fixture f;
        f.journal(2);
        QVERIFY(f.db.exec("CREATE TRIGGER refuse_mark BEFORE UPDATE ON sync "
                          "BEGIN SELECT RAISE(ABORT, 'marks refused'); END"));
        LogCapture log;
        f.service->syncAndWait();
        QCOMPARE(log.messages("[MODEL][SYNC] op=sync status=error").size(), 1);
        QCOMPARE(log.messages("[SYNC][HTTP] op=sent status=error").size(), 1);
        QVERIFY(log.messages("[SYNC] op=sent status=ok").isEmpty());
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 2);

        QVERIFY(f.db.exec("DROP TRIGGER refuse_mark"));
        f.service->syncAndWait();
        QCOMPARE(f.lastUpload().size(), 2);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
    }

    // The quit's time for the server ends the exchange and the push wherever
    // it falls, the jobs already running included: nothing goes out after
    // it; the exchange's answer not yet come is not waited for, the push's
    // request on the wire is, and marked. What was not sent stays unsent and
    // unchanged; the next exchange sends the rest: each request reaches the
    // server once.
    void theLastExchangeEndsByItsDeadline_data()
    {
        QTest::addColumn<int>("exchangeMs"); // the server's time for the exchange
        QTest::addColumn<int>("requests");   // requests waiting to be replayed
        QTest::addColumn<int>("storingMs");  // a received batch holding the turn to write
        QTest::addColumn<bool>("pulled");    // the exchange went through
        QTest::newRow("requests answered in 1.5 s each") << 0 << 8 << 0 << true;
        QTest::newRow("and an exchange answered after 30 s") << 30000 << 8 << 0 << false;
        QTest::newRow("a received batch storing for 30 s") << 0 << 0 << 30000 << false;
    }
    void theLastExchangeEndsByItsDeadline()
    {
        QFETCH(int, exchangeMs);
        QFETCH(int, requests);
        QFETCH(int, storingMs);
        QFETCH(bool, pulled);
        constexpr int DeadlineMs = 2000;
        constexpr int AnswerMs = 1500;
        Fixture f;
        f.configure(30000, 60000);
        f.journal(3);
        const QList<Sync> waiting = WaitingRequests::rows(requests, QStringLiteral("o"));
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(waiting)));
        f.server.route("POST", syncPath, [&f, exchangeMs](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"timestamp", f.server.now()}}).delayed(exchangeMs);
        });
        WaitingRequests::answerAfter(f.server, AnswerMs);
        std::optional<StoringBatch> storing;
        if (storingMs > 0)
            storing.emplace(storingMs);
        LogCapture log;

        // A cycle is under way when the quit begins.
        f.service->update();
        QVERIFY(f.server.waitForRequests(f.server.requests().size() + 1, kEventPatienceMs));
        QElapsedTimer quit;
        quit.start();
        f.service->giveUpAt(QDeadlineTimer(DeadlineMs));
        f.service->syncAndWait();
        f.service->stop();
        const qint64 quitMs = quit.elapsed();
        QVERIFY2(quitMs < DeadlineMs + AnswerMs + 3000, qPrintable(QString::number(quitMs)));
        const QStringList stopped = log.messages().filter("op=sent status=stopped reason=deadline");
        QVERIFY(!stopped.isEmpty());

        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), pulled ? 0 : 3);
        QCOMPARE(f.db.scalar("SELECT value FROM config WHERE key = 'last_update'").isNull(), !pulled);
        const int received = f.server.count("/terminal/v1/orders");
        const int marked = f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1").toInt();
        QVERIFY2((requests == 0 || marked < requests) && received == marked,
                 qPrintable(QStringLiteral("%1 received, %2 marked").arg(received).arg(marked)));
        QSqlQuery unsent(DbConnectionRegistry::instance()->database());
        QVERIFY(unsent.exec("SELECT uuid, body FROM http_sync WHERE is_sync = 0 ORDER BY id"));
        for (int n = marked + 1; n <= requests; ++n) {
            QVERIFY(unsent.next());
            QCOMPARE(unsent.value(0).toString(), waiting.at(n - 1).uuid);
            QCOMPARE(QJsonDocument::fromJson(unsent.value(1).toByteArray()).object(),
                     waiting.at(n - 1).body);
        }
        QVERIFY(!unsent.next());

        // The next start: everything goes, no request a second time.
        if (storing)
            storing->done();
        f.service->giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
        WaitingRequests::answerAfter(f.server, 0);
        f.server.route("POST", syncPath, [&f](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"timestamp", f.server.now()}});
        });
        f.service->syncAndWait();
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
        for (int n = 1; n <= requests; ++n)
            QCOMPARE(WaitingRequests::received(f.server, n), 1);
    }

    // The token must be renewed before the requests, and the server answers
    // the renewals only once the quit's time for the server is over: no
    // request starts after it, neither the push's request nor the
    // exchange's, nor the sign-in that follows a refused refresh. The next
    // start sends every waiting request, once.
    void noRequestStartsAfterTheQuitsTimeBehindARenewal_data()
    {
        QTest::addColumn<bool>("refreshRefused");
        QTest::newRow("the refresh is answered") << false;
        QTest::newRow("the refresh is refused") << true;
    }
    void noRequestStartsAfterTheQuitsTimeBehindARenewal()
    {
        QFETCH(bool, refreshRefused);
        constexpr int DeadlineMs = 1000;
        const QString tokenPath = QStringLiteral("/terminal/v1/oauth/token");
        Fixture f;
        f.configure(30000, 60000);
        f.server.setTokenLifetime(0); // every guarded request renews the token first
        QVERIFY(finishes(f.api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"))));
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(WaitingRequests::rows(2, QStringLiteral("o")))));
        WaitingRequests::answerAfter(f.server, 0);
        QPromise<void> renewalsAnswered;
        renewalsAnswered.start();
        const FakeServer::Handler issue = f.server.handler("POST", tokenPath);
        f.server.route("POST", tokenPath, [&](const FakeRequest &request) {
            const bool refresh =
                request.json().object().value("grant_type").toString() == QLatin1String("refresh_token");
            FakeResponse response = refresh && refreshRefused ? FakeResponse::json(QJsonObject{}, 401) : issue(request);
            return response.heldUntil(renewalsAnswered.future());
        });
        bool over = false;
        int startedAfter = 0; // requests the server received once the quit's time was over
        connect(&f.server, &FakeServer::requestReceived, this, [&](const FakeRequest &request) {
            if (over) {
                ++startedAfter;
                qInfo() << "received after the quit's time:" << request.method << request.path;
            }
        });

        // A cycle is under way: the exchange and the push both wait for a renewal.
        const int before = int(f.server.requests().size());
        f.service->update();
        QVERIFY(f.server.waitForRequests(before + 2, kEventPatienceMs));
        const QDeadlineTimer quitsTime(DeadlineMs);
        f.service->giveUpAt(quitsTime);
        QTimer answerRenewals;
        connect(&answerRenewals, &QTimer::timeout, this, [&] {
            if (!quitsTime.hasExpired())
                return;
            answerRenewals.stop();
            over = true;
            renewalsAnswered.finish();
        });
        answerRenewals.start(10);
        LogCapture log;
        f.service->syncAndWait();
        f.service->stop();
        QVERIFY(over);
        const int late = startedAfter;
        QVERIFY(!log.messages("[SYNC][HTTP] op=sent status=stopped reason=deadline").isEmpty());
        QCOMPARE(f.server.count("/terminal/v1/orders"), 0);

        // The next start.
        over = false;
        f.server.setTokenLifetime(3600);
        f.server.route("POST", tokenPath, issue);
        f.service->giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
        f.service->syncAndWait();
        QCOMPARE(late, 0);
        QCOMPARE(WaitingRequests::received(f.server, 1), 1);
        QCOMPARE(WaitingRequests::received(f.server, 2), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
    }

    // The exchange's request is given the time left to the quit as its
    // limit; its ending so is the quit's, not a failure of the network: it is
    // not reported, the batch keeps its size, and the next exchange sends
    // every row waiting. (Several times left, as a time-out that ended even
    // a little before the quit's time would show only in some.)
    void anExchangeCutAtTheDeadlineKeepsItsBatch_data()
    {
        QTest::addColumn<int>("deadlineMs");
        for (int ms = 1100; ms <= 1900; ms += 160)
            QTest::addRow("quit in %d ms", ms) << ms;
    }
    void anExchangeCutAtTheDeadlineKeepsItsBatch()
    {
        QFETCH(int, deadlineMs);
        Fixture f;
        f.configure(30000, 60000);
        f.journal(3);
        f.server.route("POST", syncPath,
                       [](const FakeRequest &) { return FakeResponse::noResponse(); });
        LogCapture log;

        f.service->giveUpAt(QDeadlineTimer(deadlineMs));
        f.service->syncAndWait();
        QCOMPARE(log.messages("[SYNC] op=sent status=stopped reason=deadline unsent=3").size(), 1);
        QCOMPARE(log.messages("[SYNC][HTTP] op=sent status=error"), QStringList());
        QCOMPARE(log.messages("[SYNC] op=batch"), QStringList());

        f.service->giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
        f.answerSync(QJsonObject{{"timestamp", f.server.now()}});
        f.service->syncAndWait();
        QCOMPARE(f.lastUpload().size(), 3);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
    }

    // A received batch being stored keeps the database past the busy
    // timeout: a request the server answered meanwhile is marked once the
    // batch is done, not left to memory, so the next start does not send it
    // again.
    void anAnsweredRequestIsMarkedAfterABatchBeingStored()
    {
        Fixture f;
        WaitingRequests::answerAfter(f.server, 0);
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(WaitingRequests::rows(1, QStringLiteral("o")))));
        std::optional<StoringBatch> storing;
        storing.emplace(60000);
        OtherWriter batchWrites(pointDbPath());
        QVERIFY(batchWrites.hold());

        f.service->update();
        QTRY_COMPARE(f.server.count("/terminal/v1/orders"), 1);
        // Longer than the busy timeout (5 s) a mark would wait by itself.
        QTest::qWait(7000);
        QVERIFY(batchWrites.release());
        storing->done();
        QTRY_COMPARE_WITH_TIMEOUT(
            f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1").toInt(), 1, kEventPatienceMs);

        f.service = std::make_unique<BackSyncDBService>(&f.api, &f.env);
        f.service->syncAndWait();
        QCOMPARE(WaitingRequests::received(f.server, 1), 1);
    }

    // Another writer holds the database past the busy timeout when the
    // server's answer is to be marked, and the display quits: the next start
    // (a new service) marks it before anything goes out, so the server gets
    // it once.
    void aMarkThatFailsAtTheQuitIsKeptForTheNextStart()
    {
        Fixture f;
        WaitingRequests::answerAfter(f.server, 1000);
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(WaitingRequests::rows(2, QStringLiteral("o")))));
        OtherWriter vacuum(pointDbPath());

        f.service->update();
        QTRY_COMPARE(f.server.count("/terminal/v1/orders"), 1);
        QVERIFY(vacuum.hold()); // before the answer comes
        f.service->giveUpAt(QDeadlineTimer(0));
        f.service->stop();
        f.service.reset();
        QVERIFY(vacuum.release());
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1").toInt(), 0);

        f.service = std::make_unique<BackSyncDBService>(&f.api, &f.env);
        WaitingRequests::answerAfter(f.server, 0);
        f.service->syncAndWait();
        QCOMPARE(WaitingRequests::received(f.server, 1), 1);
        QCOMPARE(WaitingRequests::received(f.server, 2), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
    }

    // The display is killed as soon as the server's answer to a request is
    // read, while its mark waits for another writer (another process holds
    // the database): the next start marks that request and does not send it
    // again.
    void killedWhileTheMarkWaitsTheRequestGoesOnce()
    {
        Fixture f;
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(WaitingRequests::rows(2, QStringLiteral("o")))));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // HOME: this data folder
        environment.insert(QLatin1String(killedChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-class"), killedChildClass});
        QByteArray output;
        QVERIFY(QTest::qWaitFor([&] {
            output += child.readAll();
            return output.contains("child ready") || child.state() == QProcess::NotRunning;
        }, kEventPatienceMs));
        QVERIFY2(output.contains("child ready"), output.constData());
        OtherWriter other(pointDbPath());
        QVERIFY(other.hold());
        child.write("go\n");
        QVERIFY(child.waitForFinished(kEventPatienceMs));
        output += child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, output.constData());
        QVERIFY2(output.contains(answeredLine.toUtf8() + " kind=\"orders\" uuid=\"o-1\""), output.constData());
        QVERIFY(other.release());
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1").toInt(), 0);

        f.service = std::make_unique<BackSyncDBService>(&f.api, &f.env);
        WaitingRequests::answerAfter(f.server, 0);
        f.service->syncAndWait();
        QCOMPARE(WaitingRequests::received(f.server, 1), 0);
        QCOMPARE(WaitingRequests::received(f.server, 2), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
        QVERIFY(!QFile::exists(pointDbPath() + QStringLiteral("-delivered")));
    }

    // The file of requests the server took but whose marks failed cannot
    // be read: the push sends nothing rather than one of them a second
    // time, and says so in one line however many cycles pass, while the
    // exchange goes on. Once the file reads, what it names is marked, not
    // sent, and the rest goes.
    void anUnreadableDeliveredFileStopsOnlyThePush()
    {
        Fixture f;
        WaitingRequests::answerAfter(f.server, 0);
        QVERIFY(finishes(f.env.syncModel->insertHttpSyncs(WaitingRequests::rows(2, QStringLiteral("o")))));
        const QString delivered = pointDbPath() + QStringLiteral("-delivered");
        QVERIFY(QDir().mkpath(delivered)); // a folder: unreadable as a file, whoever runs this
        LogCapture log;
        QSignalSpy exchanged(f.service.get(), &ISyncDBService::syncFinished);
        constexpr int Cycles = 3;
        for (int cycle = 0; cycle < Cycles; ++cycle)
            f.service->syncAndWait();
        QCOMPARE(exchanged.size(), Cycles);
        QCOMPARE(f.server.count("/terminal/v1/orders"), 0);
        const QStringList said = log.messages(QStringLiteral("[SYNC][HTTP] op=readDelivered status=error"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).contains(delivered), qPrintable(said.at(0)));
        QCOMPARE(log.messages(QStringLiteral("[SYNC][HTTP] op=sent status=error")), QStringList());

        QVERIFY(QDir(delivered).removeRecursively());
        QFile file(delivered);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("o-1\n") > 0);
        file.close();
        f.service->syncAndWait();
        QCOMPARE(WaitingRequests::received(f.server, 1), 0);
        QCOMPARE(WaitingRequests::received(f.server, 2), 1);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0").toInt(), 0);
        QVERIFY(!QFile::exists(delivered));
    }

    // A push that succeeds does not wipe the exchange's count of failures.
    void pushSuccessLeavesExchangeFailuresCounted()
    {
        Fixture f;
        QVERIFY(f.succeedOnce());
        f.server.route("POST", syncPath, [](const FakeRequest &) {
            return FakeResponse::closeConnection();
        });
        QSignalSpy errors(f.service.get(), &BackSyncDBService::syncError);
        for (int i = 0; i < 5; ++i)
            f.service->syncAndWait(); // each also runs an (empty, successful) push
        QTRY_COMPARE(errors.count(), 1);
    }

    void directRequests_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("delete by uuid, encoded")
            << QJsonObject{{"orders", QJsonObject{{"type_operation", "delete"}, {"uuid", "a/b?c"}}}}
            << "DELETE /terminal/v1/orders/a%2Fb%3Fc" << QJsonObject();
        QTest::newRow("post without the operation")
            << QJsonObject{{"orders", QJsonObject{{"type_operation", "post"}, {"n", 1}}}}
            << "POST /terminal/v1/orders" << QJsonObject{{"n", 1}};
        QTest::newRow("patch by uuid")
            << QJsonObject{{"orders", QJsonObject{{"type_operation", "patch"}, {"uuid", "u1"}}}}
            << "PATCH /terminal/v1/orders/u1" << QJsonObject{{"uuid", "u1"}};
        QTest::newRow("kind without a path")
            << QJsonObject{{"receipt", QJsonObject{{"type_operation", "post"}}}} << "" << QJsonObject();
        QTest::newRow("not an object") << QJsonObject{{"orders", "post"}} << "" << QJsonObject();
        QTest::newRow("unknown operation")
            << QJsonObject{{"orders", QJsonObject{{"type_operation", "get"}}}} << "" << QJsonObject();
        QTest::newRow("empty request") << QJsonObject() << "" << QJsonObject();
    }

    void directRequests()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QString, sent);
        QFETCH(QJsonObject, body);
        Fixture f;
        f.server.route("*", "/terminal/v1/orders*", [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        const int before = f.server.requests().size();
        QFuture<QJsonObject> answer = f.service->httpRequestFuture(request);
        QVERIFY(finishes(answer));
        const QList<FakeRequest> requests = f.server.requests().mid(before);
        if (sent.isEmpty()) {
            QVERIFY(requests.isEmpty());
            QCOMPARE(answer.result(), QJsonObject());
            return;
        }
        QCOMPARE(requests.size(), 1);
        QCOMPARE(QString::fromLatin1(requests.at(0).method) + ' '
                     + requests.at(0).url.path(QUrl::FullyEncoded),
                 sent);
        if (!body.isEmpty())
            QCOMPARE(requests.at(0).json().object(), body);
        QCOMPARE(answer.result(), QJsonObject({{"status", "ok"}}));
    }

    void peerRowsAreJournalledForTheServer()
    {
        Fixture f;
        f.service->insertBackSync(
            {{"order", QJsonArray{QJsonObject{{"uuid", "a"}, {"updated_by", 5}, {"updated_at", 77}},
                                  QJsonObject{{"uuid", "b"}}}},
             {"hall", QJsonArray{QJsonObject{{"uuid", "c"}}}}});
        QTRY_COMPARE(f.db.scalar("SELECT COUNT(*) FROM sync").toInt(), 2);
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        QVERIFY(query.exec("SELECT uuid, entity_uuid, name, updated_by, updated_at FROM sync ORDER BY id"));
        QVERIFY(query.next());
        QCOMPARE(query.value(1).toString(), QStringLiteral("a"));
        QCOMPARE(query.value(2).toString(), QStringLiteral("order"));
        QCOMPARE(query.value(3).toInt(), 5);
        QCOMPARE(query.value(4).toLongLong(), qlonglong(77));
        const QString first = query.value(0).toString();
        QVERIFY(query.next());
        QCOMPARE(query.value(1).toString(), QStringLiteral("b"));
        QVERIFY(first != query.value(0).toString() && first != "a");
    }
};

// Run by the test above in a process of its own, on its point database:
// starts a push once the test holds the database, and dies at the line that
// says the server's answer was read.
class TestBackSyncKilledOnceAnswered : public QObject
{
    Q_OBJECT
private slots:
    void killedOnceAnswered()
    {
        if (!qEnvironmentVariableIsSet(killedChildVariable))
            QSKIP("runs in the child process of TestBackSyncDBService");
        QStandardPaths::setTestModeEnabled(true);
        DBService db;
        db.run();
        FakeServer server;
        server.installAsProxy();
        WaitingRequests::answerAfter(server, 0);
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        QVERIFY(finishes(api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"))));
        AppEnv env;
        BackSyncDBService service(&api, &env);
        std::printf("child ready\n");
        std::fflush(stdout);
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        QCOMPARE(input.readLine().trimmed(), QByteArray("go"));
        setLogHandler(dieOnceAnswered);
        service.syncAndWait();
        setLogHandler(nullptr);
        QFAIL("no request was answered");
    }
};

VX4_REGISTER_TEST(TestBackSyncDBService)
VX4_REGISTER_TEST(TestBackSyncKilledOnceAnswered)
#include "tst_backsyncdbservice.moc"
