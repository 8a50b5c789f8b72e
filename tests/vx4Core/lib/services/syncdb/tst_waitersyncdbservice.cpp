#include "appcore/appenv.h"
#include "appcore/waitermasterlink.h"
#include "logcapture.h"
#include "patience.h"
#include "logic/logicservice.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {
struct WaiterAppName
{
    explicit WaiterAppName(const char *name) : previous(qApp->property("SHORT_APP_NAME"))
    {
        qApp->setProperty("SHORT_APP_NAME", name);
    }
    ~WaiterAppName() { qApp->setProperty("SHORT_APP_NAME", previous); }
    QVariant previous;
};

// A handheld (or another application) whose waiter configuration names
// `host` and `port`.
struct WaiterFixture
{
    WaiterFixture(const char *app, const QString &host, quint16 port = 0) : name(app)
    {
        env.initialLoadPending = false;
        env.deviceUuid.set(QStringLiteral("hand-2"));
        WaiterConfig waiter;
        waiter.host_ip = host;
        waiter.port = port;
        env.waiterConfig.set(waiter);
    }

    PointDbFixture db{PointDbFixture::Started};
    WaiterAppName name;
    AppEnv env;
    LogicService logic{&env};
    WaiterSyncDBService service{&env, &logic};
};

quint16 waiterFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
}

class TestWaiterSyncDBService : public QObject
{
    Q_OBJECT
private slots:
    // Outside the waiter application the service stays idle; only the
    // demonstration host reads as connected.
    void otherApplicationsStayIdle_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("connected");
        QTest::newRow("a real host") << "127.0.0.1" << false;
        QTest::newRow("the demonstration host") << "demodata" << true;
    }

    void otherApplicationsStayIdle()
    {
        QFETCH(QString, host);
        QFETCH(bool, connected);
        WaiterFixture f("qu", host, 3000);
        QSignalSpy first(&f.service, &ISyncDBService::firstSyncFinished);
        LogCapture log;
        f.service.run();
        QTest::qWait(WaiterSyncDBService::DemoDelayMs + 200);
        QVERIFY(!f.service.client());
        QVERIFY(log.messages("[SYNCDB]").isEmpty());
        QCOMPARE(first.count(), 0);
        QCOMPARE(f.service.isConnect(), connected);
        QVERIFY(f.service.runFlow("create_order", {}).isEmpty());
        f.service.forceSync();
        QCOMPARE(f.service.httpRequestFuture({{"method", "GET"}}).result(), QJsonObject());
    }

    void theDemonstrationFinishesOnce()
    {
        WaiterFixture f("wt", "demodata");
        QSignalSpy first(&f.service, &ISyncDBService::firstSyncFinished);
        QSignalSpy finished(&f.service, &ISyncDBService::syncFinished);
        QSignalSpy connected(&f.service, &ILocalSyncDbService::connectedChanged);
        QList<QString> order;
        connect(&f.service, &ISyncDBService::firstSyncFinished, this, [&] { order << "first"; });
        connect(&f.service, &ISyncDBService::syncFinished, this, [&] { order << "finished"; });
        LogCapture log;
        f.service.run();
        QVERIFY(f.service.isConnect());
        QCOMPARE(first.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QTest::qWait(200);
        QCOMPARE(order, QList<QString>({"first", "finished"}));
        QCOMPARE(connected.count(), 0);
        QVERIFY(!f.service.client());
        QVERIFY(log.messages().filter("[SYNCDB]").isEmpty());
    }

    // Against a real terminal: one client, one line, the first connection
    // reported; a second run keeps the client; stop drops it.
    void aRealHostGetsOneClient()
    {
        QWebSocketServer terminal(QStringLiteral("T"), QWebSocketServer::NonSecureMode);
        QVERIFY(terminal.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        connect(&terminal, &QWebSocketServer::newConnection, this, [&] {
            while (terminal.nextPendingConnection())
                ++connections;
        });
        WaiterFixture f("wt", "127.0.0.1", terminal.serverPort());
        QSignalSpy connected(&f.service, &ILocalSyncDbService::connectedChanged);
        LogCapture log;
        f.service.run();
        WebSocketClient *client = f.service.client();
        QVERIFY(client);
        QTRY_VERIFY(f.service.isConnect());
        QCOMPARE(connected.count(), 1);
        f.service.run();
        QCOMPARE(f.service.client(), client);
        QCOMPARE(log.messages("[SYNCDB] op=run"), QStringList{"[SYNCDB] op=run status=start"});
        QVERIFY(!f.service.runFlow("create_order", {}).isEmpty());

        f.service.stop();
        QVERIFY(!f.service.client());
        QVERIFY(!f.service.isConnect());
        f.service.stop();
        f.service.run();
        QVERIFY(f.service.client());
        QTRY_COMPARE(connections, 2);
    }

    // Failed first attempts are errors, not connection changes.
    void failedFirstAttemptsOnlyRaiseErrors()
    {
        WaiterFixture f("wt", "127.0.0.1", waiterFreePort());
        QSignalSpy errors(&f.service, &IService::error);
        QSignalSpy connected(&f.service, &ILocalSyncDbService::connectedChanged);
        f.service.run();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), kEventPatienceMs);
        QTest::qWait(100);
        QCOMPARE(connected.count(), 0);
        f.service.stop();
    }

    // The core's master link is the service itself: its state, its
    // requests and its answers.
    void theMasterLinkPassesThrough()
    {
        WaiterFixture f("wt", "demodata");
        WaiterMasterLink link(&f.service);
        QSignalSpy answers(&link, &IMasterLink::flowResult);
        QVERIFY(link.isConnect());
        QVERIFY(link.runFlow("create_order", {}).isEmpty()); // nobody to send to
        emit f.service.flowResult({{"request_id", "x"}});
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.first().at(0).toJsonObject().value("request_id").toString(), QStringLiteral("x"));
    }
};

VX4_REGISTER_TEST(TestWaiterSyncDBService)
#include "tst_waitersyncdbservice.moc"
