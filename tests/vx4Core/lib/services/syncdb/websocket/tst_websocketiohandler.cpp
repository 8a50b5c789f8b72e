#include "appcore/appenv.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"
#include "services/syncdb/websocket/websocketinitdbtext.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "testdb.h"
#include "testrunner.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QtTest>
#include <stdexcept>

namespace {
const QString OWN = QStringLiteral("qu-terminal-1");
const QString PEER = QStringLiteral("wt-handheld-1");

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject request(const QString &cmd, const QJsonObject &extra = {}, const QString &from = PEER)
{
    QJsonObject message = extra;
    message.insert("type", "request");
    message.insert("cmd", cmd);
    message.insert("request_id", "req-" + cmd);
    message.insert("from", from);
    return message;
}

QJsonObject response(const QString &cmd, const QString &requestId, const QJsonObject &payload,
                     const QString &status = "ok")
{
    return {{"type", "response"}, {"cmd", cmd},     {"request_id", requestId},
            {"status", status},   {"from", PEER},   {"to", OWN},
            {"payload", payload}};
}

QJsonArray rows(std::initializer_list<QJsonObject> list)
{
    QJsonArray array;
    for (const QJsonObject &row : list)
        array.append(row);
    return array;
}

QJsonObject orderRow(const QString &uuid)
{
    return {{"uuid", uuid}, {"updated_at", 1}, {"number", "7"}};
}

enum class FlowEnd { Result, AppFailure, OtherFailure, Dropped };

// What the handler sent, listed as a signal spy lists it (the response,
// then its addressee), whether it left as an object or written out as text.
struct SentResponses : QList<QList<QVariant>>
{
    explicit SentResponses(WebSocketIOHandler *handler)
    {
        QObject::connect(handler, &WebSocketIOHandler::sendJson, handler,
                         [this](const QJsonObject &answer, const QString &to) { append({answer, to}); });
        QObject::connect(handler, &WebSocketIOHandler::sendText, handler, [this](const QByteArray &utf8, const QString &to) {
            append({QJsonDocument::fromJson(utf8).object(), to});
        });
    }
};
}
Q_DECLARE_METATYPE(FlowEnd)

// A handler of the queue display "qu" with device "terminal-1" on a fresh
// point database; what it sends is caught by `sent`.
struct HandlerFixture
{
    HandlerFixture()
    {
        env.initialLoadPending = false;
        env.deviceUuid.set("terminal-1");
    }

    // The responses sent so far.
    QList<QJsonObject> responses() const
    {
        QList<QJsonObject> all;
        for (const QList<QVariant> &args : sent)
            all.append(args.at(0).toJsonObject());
        return all;
    }

    // Waits for the next response (answers after work on the pool arrive later).
    QJsonObject nextResponse()
    {
        const qsizetype before = sent.size();
        if (!QTest::qWaitFor([&] { return sent.size() > before; }, kEventPatienceMs))
            return {};
        return sent.at(before).at(0).toJsonObject();
    }

    QVariant scalar(const QString &sql) const { return db.scalar(sql); }

    struct AppName
    {
        AppName() : previous(qApp->property("SHORT_APP_NAME")) { qApp->setProperty("SHORT_APP_NAME", "qu"); }
        ~AppName() { qApp->setProperty("SHORT_APP_NAME", previous); }
        QVariant previous;
    } appName;
    PointDbFixture db{PointDbFixture::Started};
    AppEnv env;
    LogicService logic{&env};
    WebSocketIOHandler handler{&env, &logic};
    SentResponses sent{&handler};
};

// Requests served by this terminal.
class TestWebSocketIOHandlerRequests : public QObject
{
    Q_OBJECT
private slots:
    void ownAndUnknownMessagesAreDropped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("own initDB request") << text(request("initDB", {}, OWN));
        QTest::newRow("heartbeat") << text(request("heartbeat"));
        QTest::newRow("unknown command") << text(request("reboot"));
        QTest::newRow("handshake") << text({{"type", "handshake"}, {"from", PEER}});
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
        QTest::newRow("not JSON") << QStringLiteral("initDB please");
    }

    void ownAndUnknownMessagesAreDropped()
    {
        QFETCH(QString, message);
        HandlerFixture fx;
        QSignalSpy initDb(&fx.handler, &WebSocketIOHandler::initDbRequested);
        QSignalSpy responses(&fx.handler, &WebSocketIOHandler::responseReceived);
        QVERIFY(fx.handler.handleIncoming(message).isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(fx.sent.size(), 0);
        QCOMPARE(initDb.size(), 0);
        QCOMPARE(responses.size(), 0);
    }

    void initDbServesTheRequestedTables_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("config and an empty kkt")
            << QJsonObject{{"tables", QJsonArray{"config", "kkt"}}} << "ok"
            << QStringList{"config", "kkt"};
        QTest::newRow("a name outside the served list fails the whole request")
            << QJsonObject{{"tables", QJsonArray{"config", "sync"}}} << "error" << QStringList();
        QTest::newRow("no tables, no payload")
            << QJsonObject{{"tables", QJsonArray()}} << "ok" << QStringList();
        QTest::newRow("no payload at all") << QJsonObject() << "ok" << QStringList();
    }

    void initDbServesTheRequestedTables()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, status);
        QFETCH(QStringList, tables);
        HandlerFixture fx;
        QVERIFY(fx.db.exec("INSERT INTO config (key, value, updated_at) VALUES ('x-config', '{}', NULL)"));
        LogCapture log;
        QVERIFY(!fx.handler.handleIncoming(text(request("initDB", {{"payload", payload}}))).isFinished());

        QTRY_COMPARE(fx.sent.size(), 1); // read on a worker, answered on this thread
        QCOMPARE(fx.sent.at(0).at(1).toString(), PEER);
        const QJsonObject answer = fx.responses().at(0);
        QCOMPARE(answer.value("status").toString(), status);
        QCOMPARE(answer.value("to").toString(), PEER);
        QCOMPARE(answer.value("from").toString(), OWN);
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("req-initDB"));
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("initDB"));
        const QJsonObject served = answer.value("payload").toObject();
        QStringList keys = served.keys();
        QCOMPARE(keys, tables);
        QCOMPARE(answer.contains("payload"), !tables.isEmpty());
        if (tables.contains("kkt")) {
            QVERIFY(served.value("kkt").isArray());
            QVERIFY(served.value("kkt").toArray().isEmpty());
            bool found = false;
            for (const QJsonValue &row : served.value("config").toArray()) {
                const QJsonObject config = row.toObject();
                if (config.value("key") == QJsonValue("x-config")) {
                    found = true;
                    QCOMPARE(config.value("value").toString(), QStringLiteral("{}"));
                    QVERIFY(config.value("updated_at").isNull());
                }
            }
            QVERIFY(found);
        }
        if (status == QLatin1String("error")) {
            QCOMPARE(answer.value("error_message").toString(), QString());
            QVERIFY(!answer.value("error_description").toString().isEmpty());
            QVERIFY(!answer.contains("payload")); // not even the config rows read before
            const QList<LogCapture::Line> lines = log.lines();
            QVERIFY(std::any_of(lines.begin(), lines.end(), [](const LogCapture::Line &line) {
                return line.level == 3
                    && line.message.startsWith("[SYNCDB] op=initDB status=error table=\"\" db-error=\"");
            }));
        }
    }

    // Rows that stop on a damaged page are no answer: the handheld gets an
    // error instead of the orders read before the page (2,000 orders, the
    // middle leaf page of `order` overwritten), and the file is marked.
    void initDbOfADamagedTableIsAnError()
    {
        HandlerFixture fx;
        QVERIFY(insertOrders(pointDbPath(), 2000));
        QVERIFY(overwriteMiddleLeafPage(pointDbPath(), QStringLiteral("order")));
        LogCapture log;
        fx.handler.handleIncoming(
            text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray{"config", "order"}}}}})));

        QTRY_COMPARE(fx.sent.size(), 1); // read on a worker, answered on this thread
        const QJsonObject answer = fx.responses().at(0);
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QVERIFY(!answer.contains("payload"));
        QVERIFY(!answer.value("error_description").toString().isEmpty());
        QVERIFY(!DbDamageMark::reason(pointDbPath()).isEmpty());
        QCOMPARE(log.messages("[DB] op=query status=damaged").size(), 1);
    }

    // Every secret a terminal holds stays on it; the rest of each record
    // goes to the handheld unchanged.
    void configIsServedWithoutSecrets_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("served");
        QTest::newRow("broker password")
            << "mqtt-config" << R"({"enabled":true,"host":"broker","login":"admin","password":"s3cret"})"
            << R"({"enabled":true,"host":"broker","login":"admin"})";
        QTest::newRow("broker record that is no object") << "mqtt-config" << "s3cret" << "{}";
        QTest::newRow("remote-control token, old and new key")
            << "remote-control-config"
            << R"({"apiToken":"s3cret-a","enabled":true,"host":"rc","token":"s3cret-b","udp_port":5000})"
            << R"({"enabled":true,"host":"rc","udp_port":5000})";
        QTest::newRow("marking-code tokens: a record named as a secret")
            << "lmchz-token-config" << R"({"inn-1":{"expDate":"2030-01-01","token":"s3cret"}})" << "{}";
        QTest::newRow("age-check tokens")
            << "max-age-verification-config"
            << R"({"legal_entities":{"le-1":{"is_active":true,"token":"s3cret"}},"url":"https://max"})"
            << R"({"legal_entities":{"le-1":{"is_active":true}},"url":"https://max"})";
        QTest::newRow("a secret in a list") << "delivery-config"
                                            << R"([{"source":"d1","api_secret":"s3cret","Password":"s3cret"}])"
                                            << R"([{"source":"d1"}])";
        QTest::newRow("a text row named as a secret") << "service-token" << "s3cret" << "{}";
        QTest::newRow("an object row named as a secret")
            << "delivery-api-token" << R"({"login":"s3cret-login","value":"s3cret"})" << "{}";
        QTest::newRow("an ordinary text row") << "domain" << "cafe" << "cafe";
    }

    void configIsServedWithoutSecrets()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, served);
        HandlerFixture fx;
        QSqlQuery insert(DbConnectionRegistry::instance()->database());
        insert.prepare("INSERT INTO config (key, value) VALUES (?, ?)");
        insert.addBindValue(key);
        insert.addBindValue(stored);
        QVERIFY(insert.exec());
        QVERIFY(fx.db.exec(R"(INSERT INTO config (key, value) VALUES ('waiter-config', '{"port":3001}'))"));

        fx.handler.handleIncoming(text(request("initDB", {{"payload", QJsonObject{{"tables", QJsonArray{"config"}}}}})));
        QTRY_COMPARE(fx.sent.size(), 1);
        QVERIFY(!text(fx.responses().at(0)).contains("s3cret"));
        QHash<QString, QString> values;
        for (const QJsonValue &row : fx.responses().at(0).value("payload").toObject().value("config").toArray())
            values.insert(row.toObject().value("key").toString(), row.toObject().value("value").toString());
        QCOMPARE(values.value(key), served);
        QCOMPARE(values.value("waiter-config"), QStringLiteral(R"({"port":3001})"));
        // What is stored stays as it was.
        QSqlQuery kept(DbConnectionRegistry::instance()->database());
        kept.prepare("SELECT value FROM config WHERE key = ?");
        kept.addBindValue(key);
        QVERIFY(kept.exec() && kept.next());
        QCOMPARE(kept.value(0).toString(), stored);
    }

    void syncIsAnsweredOnceItsRowsAreStored()
    {
        HandlerFixture fx;
        const QJsonObject data{{"order", rows({orderRow("o1")})}};
        fx.handler.handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        QCOMPARE(fx.sent.size(), 0); // not before the rows are written
        const QJsonObject answer = fx.nextResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("req-sync"));
        QCOMPARE(fx.sent.at(0).at(1).toString(), PEER);
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o1'").toInt(), 1);

        fx.handler.handleIncoming(text(request("sync"))); // nothing to apply
        QCOMPARE(fx.nextResponse().value("status").toString(), QStringLiteral("ok"));
    }

    // "ok" means stored: a table the database will not take makes the
    // answer "error" (its texts are the database's), the master journals
    // nothing and keeps nothing of the batch, and a refused shift does not
    // become the current one.
    void syncIsAnsweredWithTheFailureWhenATableFails_data()
    {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("a table that is gone")
            << "DROP TABLE client" << "client" << QJsonObject{{"uuid", "c1"}, {"updated_at", 1}};
        QTest::newRow("a trigger refuses the shift")
            << "CREATE TRIGGER refuse BEFORE INSERT ON shift BEGIN SELECT RAISE(ABORT, 'shift refused'); END"
            << "shift"
            << QJsonObject{{"uuid", "g1"}, {"type", "general"}, {"number", 1}, {"created_at", 100}, {"updated_at", 1}};
    }

    void syncIsAnsweredWithTheFailureWhenATableFails()
    {
        QFETCH(QString, breakIt);
        QFETCH(QString, table);
        QFETCH(QJsonObject, row);
        HandlerFixture fx;
        QAtomicInt journalled = 0;
        fx.handler.setBackSyncJournal([&journalled](const QJsonObject &) { journalled.ref(); });
        fx.handler.setMaster(true);
        QVERIFY(fx.db.exec(breakIt));
        LogCapture log;
        const QJsonObject data{{table, rows({row})}, {"order", rows({orderRow("o1")})}};
        fx.handler.handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        const QJsonObject answer = fx.nextResponse();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QVERIFY2(answer.value("error_description").toString().contains(table),
                 qPrintable(answer.value("error_description").toString()));
        QVERIFY(!answer.value("error_message").toString().isEmpty());
        QCOMPARE(journalled.loadAcquire(), 0);
        QCoreApplication::processEvents();
        QVERIFY(fx.env.generalShift.get().uuid.isEmpty());
        // Not journalled, so not stored either: the order rolled back with it.
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
    }

    void flowsAreAnsweredWithTheirOutcome_data()
    {
        QTest::addColumn<FlowEnd>("end");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString unknown = AppException().message();
        QTest::newRow("empty result") << FlowEnd::Result << QVariantList() << "ok" << "" << "";
        QTest::newRow("first value false") << FlowEnd::Result << QVariantList{false} << "ok" << "" << "";
        QTest::newRow("message and description")
            << FlowEnd::Result << QVariantList{"No shift", "Open a shift first"} << "error"
            << "No shift" << "Open a shift first";
        QTest::newRow("AppException") << FlowEnd::AppFailure << QVariantList() << "error"
                                      << "Refused" << "Not here";
        QTest::newRow("other exception") << FlowEnd::OtherFailure << QVariantList() << "error"
                                         << unknown << "";
        QTest::newRow("promise dropped unfinished") << FlowEnd::Dropped << QVariantList() << "error"
                                                    << unknown << "";
    }

    void flowsAreAnsweredWithTheirOutcome()
    {
        QFETCH(FlowEnd, end);
        QFETCH(QVariantList, values);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(QString, description);
        HandlerFixture fx;
        QString ranName;
        QJsonObject ranArgs;
        QObject::connect(&fx.handler, &WebSocketIOHandler::runFlow, &fx.handler,
                         [&](QString name, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise) {
                             ranName = name;
                             ranArgs = args;
                             promise->start();
                             switch (end) {
                             case FlowEnd::Result: {
                                 QList<QJSValue> result;
                                 for (const QVariant &value : values)
                                     result.append(value.typeId() == QMetaType::Bool
                                                       ? QJSValue(value.toBool())
                                                       : QJSValue(value.toString()));
                                 promise->addResult(FlowResult(result));
                                 promise->finish();
                                 break;
                             }
                             case FlowEnd::AppFailure:
                                 promise->setException(TextException("Refused", "Not here"));
                                 promise->finish();
                                 break;
                             case FlowEnd::OtherFailure:
                                 promise->setException(std::make_exception_ptr(std::runtime_error("boom")));
                                 promise->finish();
                                 break;
                             case FlowEnd::Dropped:
                                 break;
                             }
                         });
        const QJsonObject args{{"order_uuid", "o1"}};
        fx.handler.handleIncoming(text(request("runFlow", {{"flow_name", "close_order"}, {"args", args}})));
        const QJsonObject answer = fx.nextResponse();
        QCOMPARE(ranName, QStringLiteral("close_order"));
        QCOMPARE(ranArgs, args);
        QCOMPARE(answer.value("status").toString(), status);
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("runFlow"));
        QCOMPARE(answer.value("to").toString(), PEER);
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("req-runFlow"));
        QVERIFY(!answer.contains("payload"));
        if (status == QLatin1String("ok")) {
            QCOMPARE(answer.size(), 6);
        } else {
            QCOMPARE(answer.value("error_message").toString(), message);
            QCOMPARE(answer.value("error_description").toString(), description);
        }
        QCoreApplication::processEvents();
        QCOMPARE(fx.sent.size(), 1);
    }

    void onlyTheMasterPassesRowsOnForTheServer()
    {
        HandlerFixture fx;
        QSignalSpy back(&fx.handler, &WebSocketIOHandler::needBackSync);
        const QJsonObject data{{"order", rows({orderRow("o1")})}};
        const QString sync = text(request("sync", {{"payload", QJsonObject{{"data", data}}}}));
        fx.handler.setMaster(true);
        fx.handler.setMaster(true);
        fx.handler.handleIncoming(sync);
        fx.nextResponse(); // the notice was posted before the answer
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.at(0).at(0).toJsonObject(), data);

        fx.handler.setMaster(false);
        fx.handler.handleIncoming(sync);
        fx.nextResponse();
        QCOMPARE(back.size(), 1);
    }
    // A batch keeps the role its terminal had when it came in: rows taken in
    // as a follower stay here though the terminal leads by the time they are
    // stored (a link to the master that drops for a moment).
    void aBatchKeepsTheRoleItCameInUnder_data()
    {
        QTest::addColumn<bool>("withJournal");
        QTest::newRow("without a journal nothing is handed on") << false;
        QTest::newRow("with a journal nothing is journalled") << true;
    }

    void aBatchKeepsTheRoleItCameInUnder()
    {
        QFETCH(bool, withJournal);
        HandlerFixture fx;
        QSignalSpy back(&fx.handler, &WebSocketIOHandler::needBackSync);
        QAtomicInt journalled = 0;
        if (withJournal) {
            fx.handler.setBackSyncJournal(
                [&journalled](const QJsonObject &) { journalled.fetchAndAddOrdered(1); });
        }
        fx.handler.setMaster(false);
        // Every pool thread waits, so the job runs after the role changed.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore started;
        QSemaphore hold;
        for (int i = 0; i < threads; ++i)
            pool->start([&started, &hold] { started.release(); hold.acquire(); });
        started.acquire(threads);
        const QJsonObject data{{"order", rows({orderRow("o1")})}};
        QFuture<void> job = fx.handler.applySync(request("sync", {{"payload", QJsonObject{{"data", data}}}}));
        fx.handler.setMaster(true);
        hold.release(threads);
        QTRY_VERIFY(job.isFinished());
        pool->waitForDone(30000);
        QCoreApplication::processEvents();
        QCOMPARE(back.size(), 0);
        QCOMPARE(journalled.loadAcquire(), 0);
    }

    // With a journal, the master's "ok" means the rows are journalled for
    // the server; a journal that cannot take them makes the answer "error".
    void theMastersOkWaitsForTheJournal_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("journalFails");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("journalled");
        QTest::newRow("master, journal takes the rows") << true << false << "ok" << 1;
        QTest::newRow("master, journal fails") << true << true << "error" << 1;
        QTest::newRow("not master: nothing journalled here") << false << false << "ok" << 0;
    }

    void theMastersOkWaitsForTheJournal()
    {
        QFETCH(bool, master);
        QFETCH(bool, journalFails);
        QFETCH(QString, status);
        QFETCH(int, journalled);
        HandlerFixture fx;
        QSignalSpy back(&fx.handler, &WebSocketIOHandler::needBackSync);
        QAtomicInt calls = 0;
        fx.handler.setBackSyncJournal([&calls, journalFails](const QJsonObject &changes) {
            if (changes.contains("order"))
                calls.fetchAndAddOrdered(1);
            if (journalFails)
                throw TextException("Журнал недоступен", "disk full");
        });
        fx.handler.setMaster(master);
        const QJsonObject data{{"order", rows({orderRow("o1")})}};
        fx.handler.handleIncoming(text(request("sync", {{"payload", QJsonObject{{"data", data}}}})));
        const QJsonObject answer = fx.nextResponse();
        QCOMPARE(answer.value("status").toString(), status);
        QCOMPARE(calls.loadAcquire(), journalled); // written before the answer
        if (journalFails)
            QCOMPARE(answer.value("error_description").toString(), QStringLiteral("disk full"));
        QTest::qWait(50);
        QCOMPARE(back.size(), 0); // the journal took the place of the notice
    }
};

// Responses to what this side asked.
class TestWebSocketIOHandlerResponses : public QObject
{
    Q_OBJECT
private slots:
    void aLoadIsAppliedTableByTableGoingPastFailures()
    {
        HandlerFixture fx;
        QStringList seen;
        QObject::connect(&fx.handler, &WebSocketIOHandler::tableSyncing, &fx.handler,
                         [&](QString table) { seen << "syncing " + table; });
        QObject::connect(&fx.handler, &WebSocketIOHandler::tableSynced, &fx.handler,
                         [&](QString table) { seen << "synced " + table; });
        QObject::connect(&fx.handler, &WebSocketIOHandler::firstSyncFinished, &fx.handler,
                         [&] { seen << "first"; });
        QObject::connect(&fx.handler, &WebSocketIOHandler::syncFinished, &fx.handler,
                         [&] { seen << "finished"; });
        QSignalSpy answered(&fx.handler, &WebSocketIOHandler::responseReceived);
        LogCapture log;

        // Every write to `config` fails as a damaged statement would (a bad
        // row alone is only left out).
        QVERIFY(fx.db.exec("CREATE TRIGGER vx_broken BEFORE INSERT ON config "
                           "BEGIN SELECT vx_no_such_function(); END"));
        const QString id = fx.handler.initDbRequest().value("request_id").toString();
        const QJsonObject payload{
            {"config", rows({{{"key", "k"}, {"value", "{}"}}})}, // the table fails
            {"kkt", rows({{{"uuid", "k1"}}})},         // never asked for
            {"menu", QJsonArray()},
            {"receipt", rows({{{"uuid", "r1"}, {"order_uuid", "o1"}, {"updated_at", 1}}})},
            {"order", rows({orderRow("o1")})},
        };
        fx.handler.handleIncoming(text(response("initDB", id, payload)));

        QCOMPARE(seen, (QStringList{"syncing config", "syncing order", "synced order",
                                    "syncing receipt", "synced receipt", "finished"}));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toString(), id);
        QCOMPARE(answered.at(0).at(1).toBool(), true);
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM `order`").toInt(), 1);
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM receipt").toInt(), 1);
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM kkt").toInt(), 0);
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM config WHERE key = 'no-value'").toInt(), 0);
        QCOMPARE(log.messages("[SYNCDB] op=initDB status=error table=\"config\"").size(), 1);
        QCOMPARE(log.messages("[SYNCDB] op=initDB status=ignored reason=unlisted-table table=\"kkt\"").size(), 1);

        // A later complete load finishes the first sync.
        const QString again = fx.handler.initDbRequest().value("request_id").toString();
        seen.clear();
        fx.handler.handleIncoming(text(response("initDB", again, {{"receipt", QJsonArray()}, {"order", rows({orderRow("o2")})}})));
        QCOMPARE(seen, (QStringList{"syncing order", "synced order", "first", "finished"}));
    }

    void theFirstSyncFinishesOnce()
    {
        HandlerFixture fx;
        QSignalSpy first(&fx.handler, &WebSocketIOHandler::firstSyncFinished);
        QSignalSpy finished(&fx.handler, &WebSocketIOHandler::syncFinished);
        for (int i = 0; i < 2; ++i) {
            const QString id = fx.handler.initDbRequest().value("request_id").toString();
            fx.handler.handleIncoming(text(response("initDB", id, {{"order", rows({orderRow("o1")})}})));
        }
        QCOMPARE(first.size(), 1);
        QCOMPARE(finished.size(), 2);
    }

    void answersNobodyAwaitsAreNotApplied_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answerTwice");
        QTest::addColumn<QString>("status");
        QTest::newRow("never asked") << false << false << "ok";
        QTest::newRow("answered already") << true << true << "ok";
        QTest::newRow("an error answer applies nothing") << true << false << "error";
    }

    void answersNobodyAwaitsAreNotApplied()
    {
        QFETCH(bool, asked);
        QFETCH(bool, answerTwice);
        QFETCH(QString, status);
        HandlerFixture fx;
        const QString id = asked ? fx.handler.initDbRequest().value("request_id").toString()
                                 : QStringLiteral("made-up");
        if (answerTwice)
            fx.handler.handleIncoming(text(response("initDB", id, {})));
        QSignalSpy loaded(&fx.handler, &WebSocketIOHandler::initDbResponse);
        QSignalSpy first(&fx.handler, &WebSocketIOHandler::firstSyncFinished);
        QSignalSpy finished(&fx.handler, &WebSocketIOHandler::syncFinished);
        QSignalSpy answered(&fx.handler, &WebSocketIOHandler::responseReceived);
        LogCapture log;
        fx.handler.handleIncoming(
            text(response("initDB", id, {{"order", rows({orderRow("o9")})}}, status)));
        QCOMPARE(fx.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(first.size(), 0);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(1).toBool(), status == QLatin1String("ok"));
        QCOMPARE(log.messages("[SYNCDB] op=initDB status=").size(), 1);
    }

    void otherResponsesBecomeSignals()
    {
        HandlerFixture fx;
        QSignalSpy finished(&fx.handler, &WebSocketIOHandler::syncFinished);
        QSignalSpy answered(&fx.handler, &WebSocketIOHandler::responseReceived);
        QSignalSpy flows(&fx.handler, &WebSocketIOHandler::flowResult);
        fx.handler.handleIncoming(text(response("sync", "s1", {})));
        fx.handler.handleIncoming(text(response("sync", "s2", {}, "error")));
        const QJsonObject flowAnswer = response("runFlow", "f1", {}, "error");
        fx.handler.handleIncoming(text(flowAnswer));
        QCOMPARE(answered.size(), 3);
        QCOMPARE(answered.at(0), (QList<QVariant>{"s1", true}));
        QCOMPARE(answered.at(1), (QList<QVariant>{"s2", false}));
        QCOMPARE(finished.size(), 2);
        QCOMPARE(flows.size(), 1);
        QCOMPARE(flows.at(0).at(0).toJsonObject(), flowAnswer);
        QCOMPARE(fx.sent.size(), 0); // responses are never answered
    }
};

// The answer to an initDB written row by row as text.
class TestWebSocketInitDbText : public QObject
{
    Q_OBJECT
private slots:
    // The text is the answer object written out compactly, byte for byte:
    // tables asked in any order and twice, an empty one, and values of
    // every kind (text to escape, NULL, a real, an integer past a double's
    // precision).
    void isTheAnswerObjectWrittenOut()
    {
        HandlerFixture fx;
        QVERIFY(fx.db.exec(
            "INSERT INTO `order` (id, uuid, number, comment, number_guests, discount_base_percent, updated_at) VALUES "
            "(9007199254740993, 'o-1', '7', 'без лука, \"соус\" \\ отдельно' || char(10) || '🍕', NULL, 12.5, 1700000000),"
            "(2, 'o-2', '8', '', 3, 0, -1)"));
        QVERIFY(fx.db.exec("INSERT INTO hall (id, uuid, name) VALUES (1, 'h-1', 'Зал')"));
        const QJsonObject envelope{{"cmd", "initDB"}, {"from", OWN}, {"request_id", "load \"1\""},
                                   {"status", "ok"}, {"to", PEER}, {"type", "response"}};

        QJsonObject payload;
        for (const QString table : {"order", "hall", "kkt"}) {
            QSqlQuery query(DbConnectionRegistry::instance()->database());
            QVERIFY(query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table)));
            QJsonArray rows;
            while (query.next()) {
                QJsonObject row;
                for (int i = 0; i < query.record().count(); ++i) {
                    const QVariant value = query.value(i);
                    row.insert(query.record().fieldName(i),
                               value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value));
                }
                rows.append(row);
            }
            payload.insert(table, rows);
        }
        QJsonObject expected = envelope;
        expected.insert("payload", payload);

        const WebSocketInitDbText::Result written =
            WebSocketInitDbText::write({{"order", "order"}, {"kkt", "kkt"}, {"hall", "hall"}, {"order", "order"}}, envelope);
        QCOMPARE(written.outcome, WebSocketInitDbText::Result::Written);
        QCOMPARE(written.text, QJsonDocument(expected).toJson(QJsonDocument::Compact));
        QVERIFY(written.text.contains(R"("id":9007199254740993)"));
        QCOMPARE(WebSocketInitDbText::write({}, envelope).text, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    }

    // Room is asked for in steps as the text grows, so what was given
    // covers the text and no more than a step beyond it; a refused step
    // stops the writing with nothing kept.
    void takesRoomAsTheTextGrows_data()
    {
        QTest::addColumn<int>("steps"); // the steps given before one is refused; -1: all
        QTest::addColumn<bool>("written");
        QTest::newRow("room for all of it") << -1 << true;
        QTest::newRow("room for one step") << 1 << false;
        QTest::newRow("no room at all") << 0 << false;
    }

    void takesRoomAsTheTextGrows()
    {
        QFETCH(int, steps);
        QFETCH(bool, written);
        HandlerFixture fx;
        QVERIFY(insertOrders(pointDbPath(), 50000)); // about 22 MB of text: steps and a part of one
        quint64 given = 0;
        int asked = 0;
        const WebSocketInitDbText::Result result = WebSocketInitDbText::write(
            {{"order", "order"}}, QJsonObject{{"type", "response"}}, [&](quint64 bytes) {
                if (steps >= 0 && asked++ >= steps)
                    return false;
                given += bytes;
                return true;
            });
        if (!written) {
            QCOMPARE(result.outcome, WebSocketInitDbText::Result::NoRoom);
            QVERIFY(result.text.isEmpty());
            QCOMPARE(given, quint64(steps) * WebSocketInitDbText::RoomStep);
            return;
        }
        QCOMPARE(result.outcome, WebSocketInitDbText::Result::Written);
        QVERIFY(quint64(result.text.size()) > 2 * WebSocketInitDbText::RoomStep);
        QVERIFY(given >= quint64(result.text.size()));
        QVERIFY(given < quint64(result.text.size()) + WebSocketInitDbText::RoomStep);
        QCOMPARE(QJsonDocument::fromJson(result.text).object().value("payload").toObject().value("order").toArray().size(),
                 50000);
    }
};

VX4_REGISTER_TEST(TestWebSocketIOHandlerRequests)
VX4_REGISTER_TEST(TestWebSocketIOHandlerResponses)
VX4_REGISTER_TEST(TestWebSocketInitDbText)
#include "tst_websocketiohandler.moc"
