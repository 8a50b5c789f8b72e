#include "apitesthelpers.h"
#include "fakeserver.h"
#include "logcapture.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "services/vxapi/iapiserviceenv.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiexception.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/datapaths.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QJSEngine>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QString serviceTokenPath = QStringLiteral("/terminal/v1/oauth/token");

// The environment as the API service sees it, with what it was told.
class FakeEnv : public IApiServiceEnv
{
public:
    QString versionName() const override { return QStringLiteral("1.0.2"); }
    QString versionCode() const override { return QStringLiteral("85"); }
    QString shortAppName() const override { return QStringLiteral("qu"); }
    QString longAppName() const override { return QStringLiteral("queue"); }
    QString domain() const override { return storedDomain; }
    QString uuid() const override { return deviceUuid; }
    void setUuid(const QString &uuid) override
    {
        if (!uuidLocked)
            deviceUuid = uuid;
    }
    void setOnline(bool value) override { online = value; }
    void setSupportLogin(bool value) override { supportLogin = value; }
    int maxApiError() const override { return maxErrors; }
    int checkOnlineTimeout() const override { return checkTimeoutMs; }
    void disableSyncJournal() override { journalDisabled = true; }
    void checkpointDatabases() override { ++checkpoints; }

    QString storedDomain = QStringLiteral("point1");
    QString deviceUuid = QStringLiteral("dev-1");
    bool uuidLocked = false;
    bool online = true;
    bool supportLogin = false;
    bool journalDisabled = false;
    int maxErrors = 10;
    int checkTimeoutMs = 60000;
    int checkpoints = 0;
};

struct ServiceFixture {
    FakeServer server;
    VXAPI api;
    FakeEnv env;
    VXApiService service{&env, &api};

    ServiceFixture()
    {
        server.installAsProxy();
        emit env.hostChanged(QStringLiteral("vx.test"));
        emit env.useHttpsChanged(false);
    }

    QFuture<QJsonObject> signIn(const QString &domain = QStringLiteral("point1"))
    {
        QFuture<QJsonObject> token = service.requestToken(domain);
        waitFinished(token);
        return token;
    }
};

// A JavaScript callback that records the arguments of each call.
struct Callback {
    QJSEngine engine;
    QJSValue function;

    Callback()
    {
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        function = engine.evaluate(QStringLiteral(
            "(function() { calls.push(Array.prototype.slice.call(arguments)); })"));
    }
    QVariantList calls() const
    {
        return engine.globalObject().property(QStringLiteral("calls")).toVariant().toList();
    }
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}
}

class TestVXApiService : public QObject
{
    Q_OBJECT
private slots:
    void signInTurnsOnlineAndLogsIn()
    {
        ServiceFixture f;
        QSignalSpy logged(&f.service, &IPointService::logged);
        QSignalSpy errors(&f.service, &IService::error);
        f.env.online = false;
        const QFuture<QJsonObject> token = f.signIn();
        QCOMPARE(token.result().value("access_token").toString(), QStringLiteral("access-1"));
        QVERIFY(f.env.online);
        QVERIFY(f.service.isLoggedIn());
        QCOMPARE(logged.count(), 1);
        QCOMPARE(errors.count(), 0);
        const FakeRequest r = f.server.requests(serviceTokenPath)[0];
        QCOMPARE(r.host, QStringLiteral("point1.vx.test"));
        QCOMPARE(r.json().object().value("uuid").toString(), QStringLiteral("dev-1"));
        QCOMPARE(r.header("X-App"), QByteArray("queue"));
        QCOMPARE(r.header("X-Version-Code"), QByteArray("85"));
        QVERIFY(!r.hasHeader("X-Support-Mode"));
        QVERIFY(!f.env.supportLogin);
    }

    void outdatedVersionWarnsBeforeLoggingIn()
    {
        ServiceFixture f;
        f.server.setOutdated(true);
        QStringList order;
        connect(&f.service, &IService::error, &f.service,
                [&](const QString &title, const QString &message) { order << title + " | " + message; });
        connect(&f.service, &IPointService::logged, &f.service, [&] { order << "logged"; });
        f.signIn();
        QCOMPARE(order, (QStringList{"У вас устаревшая версия программы | Ваша версия устарела и скоро "
                                     "перестанет работать. Обновите программу",
                                     "logged"}));
    }

    void supportFormSignsInForTheGivenDevice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("registration");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("sentUuid");
        QTest::newRow("token") << "point1/support-uuid" << false << false << "support-uuid";
        QTest::newRow("registration") << "point1/support-uuid" << true << false << "support-uuid";
        QTest::newRow("a third part is ignored") << "point1/support-uuid/x" << false << false << "support-uuid";
        QTest::newRow("a locked uuid keeps its value") << "point1/support-uuid" << false << true << "dev-1";
    }

    void supportFormSignsInForTheGivenDevice()
    {
        QFETCH(QString, text);
        QFETCH(bool, registration);
        QFETCH(bool, locked);
        QFETCH(QString, sentUuid);
        ServiceFixture f;
        f.env.uuidLocked = locked;
        const QFuture<QJsonObject> future =
            registration ? f.service.requestRegistration(text) : f.service.requestToken(text);
        QVERIFY(waitFinished(future));
        QVERIFY(!exceptionOf<QException>(future));
        const FakeRequest r = f.server.requests().constFirst();
        QCOMPARE(r.host, QStringLiteral("point1.vx.test"));
        QCOMPARE(r.json().object().value("uuid").toString(), sentUuid);
        QCOMPARE(r.header("X-Support-Mode"), QByteArray("1"));
        QVERIFY(f.env.supportLogin);
        QVERIFY(f.env.journalDisabled);
        QCOMPARE(f.env.deviceUuid, sentUuid);
        // every later request says so too
        QVERIFY(waitFinished(f.service.requestPing()));
        QCOMPARE(f.server.requests().constLast().header("X-Support-Mode"), QByteArray("1"));
    }

    void invalidDomainIsRefusedWithoutTraffic_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two labels") << "evil.example";
        QTest::newRow("space") << "point 1";
        QTest::newRow("empty") << "";
        QTest::newRow("support form without a domain") << "/dev-2";
        QTest::newRow("support form without a uuid") << "point1/";
        QTest::newRow("support form with a bad domain") << "a.b/dev-2";
    }

    void invalidDomainIsRefusedWithoutTraffic()
    {
        QFETCH(QString, text);
        ServiceFixture f;
        QSignalSpy logged(&f.service, &IPointService::logged);
        for (const QFuture<QJsonObject> &future :
             {f.service.requestToken(text), f.service.requestRegistration(text)}) {
            QVERIFY(waitFinished(future));
            const auto e = exceptionOf<TextException>(future);
            QVERIFY(e);
            QCOMPARE(e->message(), QStringLiteral("Невалидный домен"));
            QCOMPARE(e->description(), QString());
        }
        settle(100);
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(logged.count(), 0);
        QVERIFY(f.env.online);
        QVERIFY(!f.env.supportLogin);
        QVERIFY(!f.env.journalDisabled);
        QCOMPARE(f.env.deviceUuid, QStringLiteral("dev-1"));
        QVERIFY(!f.service.isCheckingOnline());
    }

    void unreachableServerFallsBackOfflineAndRecovers()
    {
        ServiceFixture f;
        f.env.checkTimeoutMs = 100;
        f.server.setDown(true);
        QSignalSpy logged(&f.service, &IPointService::logged);
        QSignalSpy errors(&f.service, &IService::error);
        const QFuture<QJsonObject> token = f.signIn();
        QVERIFY(!exceptionOf<QException>(token));
        QCOMPARE(token.result(), QJsonObject());
        QVERIFY(!f.env.online);
        QVERIFY(f.service.isLoggedIn());
        QCOMPARE(logged.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][0].toString(), QStringLiteral("Не удалось подключиться к серверу"));
        QCOMPARE(errors[0][1].toString(), QStringLiteral("Работа в режиме онлайн невозможна"));
        QVERIFY(f.service.isCheckingOnline());

        // the periodic check keeps trying while the server is away ...
        const int before = f.server.count(serviceTokenPath);
        QTRY_VERIFY_WITH_TIMEOUT(f.server.count(serviceTokenPath) >= before + 2, kEventPatienceMs);
        QVERIFY(!f.env.online);
        // ... and brings the point back without signing in again
        f.server.setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(f.env.online, kEventPatienceMs);
        QVERIFY(!f.service.isCheckingOnline());
        QCOMPARE(logged.count(), 1);
    }

    void rejectedTokenRequestChangesNothing()
    {
        ServiceFixture f;
        f.server.route("POST", serviceTokenPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"code", 1011}, {"message", "off"}}, 403);
        });
        LogCapture capture;
        QSignalSpy logged(&f.service, &IPointService::logged);
        const QFuture<QJsonObject> token = f.signIn();
        const auto e = exceptionOf<VXAPIException>(token);
        QVERIFY(e);
        QCOMPARE(e->httpStatus(), 403);
        QVERIFY(f.env.online);
        QVERIFY(!f.service.isLoggedIn());
        QVERIFY(!f.service.isCheckingOnline());
        QCOMPARE(logged.count(), 0);
        QCOMPARE(capture.messages(QStringLiteral("[VXAPISERVICE]")),
                 QStringList{QStringLiteral("[VXAPISERVICE] op=requestToken status=rejected code=1011 "
                                            "http=403 msg=\"Терминал отключён\"")});
    }

    void failedRequestsTurnThePointOffline()
    {
        ServiceFixture f;
        f.env.maxErrors = 3;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        f.server.route("POST", QStringLiteral("/terminal/v1/orders"),
                       [](const FakeRequest &) { return FakeResponse::json(QJsonObject(), 500); });
        auto fail = [&f] {
            waitFinished(f.api.requestCreate(QJsonObject{{"uuid", "1"}}, QStringLiteral("/orders")));
        };
        fail();
        fail();
        // a successful synchronisation answer starts the count again
        QVERIFY(waitFinished(f.api.requestSyncDB(QJsonArray(), 0)));
        fail();
        fail();
        QVERIFY(f.env.online);
        QVERIFY(!f.service.isCheckingOnline());
        fail();
        QVERIFY(!f.env.online);
        QVERIFY(f.service.isCheckingOnline());
    }

    void noToleranceMeansOfflineAtTheFirstFailure()
    {
        ServiceFixture f;
        f.env.maxErrors = 0;
        f.service.increaseApiError();
        QVERIFY(!f.env.online);
    }

    void accessRejectionRevokesOnce()
    {
        ServiceFixture f;
        LogCapture capture;
        QSignalSpy revoked(&f.service, &VXApiService::accessRevoked);
        // before any sign-in a rejection has no effect
        f.service.onAccessRejected(1011, QStringLiteral("Терминал отключён"), QString());
        QCOMPARE(revoked.count(), 0);

        QVERIFY(!exceptionOf<QException>(f.signIn()));
        f.server.route("POST", QStringLiteral("/terminal/v1/orders"), [](const FakeRequest &) {
            return FakeResponse::gzipJson(QJsonObject{{"code", 1010}, {"message", "point off"}}, 422);
        });
        QVERIFY(waitFinished(f.api.requestCreate(QJsonObject(), QStringLiteral("/orders"))));
        QVERIFY(waitFinished(f.api.requestCreate(QJsonObject(), QStringLiteral("/orders"))));
        QCOMPARE(revoked.count(), 1);
        QCOMPARE(revoked[0][0].toString(), QStringLiteral("Точка продаж неактивна"));
        QCOMPARE(revoked[0][1].toString(), QStringLiteral("point off"));
        QVERIFY(!f.env.online);
        QVERIFY(!f.service.isLoggedIn());
        QCOMPARE(capture.messages(QStringLiteral("[VXAPISERVICE]")),
                 QStringList{QStringLiteral("[VXAPISERVICE] op=accessRejected code=1010 "
                                            "msg=\"Точка продаж неактивна\"")});
    }

    void periodicCheckAnsweredWithRejectionRevokesAccess()
    {
        ServiceFixture f;
        f.env.checkTimeoutMs = 50;
        f.server.setDown(true);
        f.signIn();
        QVERIFY(f.service.isCheckingOnline());
        f.server.setDown(false);
        f.server.route("POST", serviceTokenPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"code", 1011}, {"message", "off"}}, 403);
        });
        QSignalSpy revoked(&f.service, &VXApiService::accessRevoked);
        QVERIFY(revoked.wait(kEventPatienceMs));
        QVERIFY(!f.service.isCheckingOnline());
        QVERIFY(!f.service.isLoggedIn());
        settle(200);
        QCOMPARE(revoked.count(), 1);
    }

    void sendDbUploadsDatabasesAndLogArchive()
    {
        TempDataDir data;
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        writeFile(pointDbPath(), "point database");
        writeFile(logsDbPath(), "log database");
        writeFile(kktLogsDir() + QStringLiteral("/kkt-1.log"), QByteArray("fiscal log\n").repeated(100));
        Callback cb;
        f.service.sendDb(cb.function);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls().size(), 1, kEventPatienceMs);
        QCOMPARE(cb.calls()[0].toList(), QVariantList());
        QCOMPARE(f.env.checkpoints, 1);

        QCOMPARE(f.server.uploads().size(), 1);
        const FakeRequest upload = f.server.uploads()[0];
        QCOMPARE(upload.path, QStringLiteral("/terminal/v1/uploads/db-and-log"));
        const QList<FakeRequest::Part> parts = upload.multipart();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].name, QByteArray("file_db"));
        QCOMPARE(parts[0].fileName, QByteArray("point.db"));
        QCOMPARE(parts[0].data, QByteArray("point database"));
        QCOMPARE(parts[1].name, QByteArray("file_kkt_log"));
        QCOMPARE(parts[1].fileName, QByteArray("kkt-logs.zip"));
        QCOMPARE(parts[2].name, QByteArray("file_log"));
        QVERIFY(!QFileInfo::exists(kktLogsZipPath()));

        // the archive that went out is a sound ZIP
        const QString received = data.path() + QStringLiteral("/received.zip");
        writeFile(received, parts[1].data);
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), received});
        QVERIFY(unzip.waitForFinished(kEventPatienceMs));
        QCOMPARE(unzip.exitCode(), 0);
    }

    // The display's own point.db and logs.db, open in write-ahead-log mode
    // with their latest changes still in the log, go out as copies SQLite
    // made: whole, and without a descriptor of ours on the open files
    // (closing one would drop the locks that keep another program from
    // deleting the log).
    void sendDbUploadsConsistentCopiesOfTheOpenDatabases()
    {
        PointDbFixture db(PointDbFixture::Started);
        QVERIFY(db.exec(QStringLiteral("INSERT INTO config (key, value) VALUES ('kept-in-log', 'yes')")));
        QVERIFY(QFileInfo(pointDbPath() + QStringLiteral("-wal")).size() > 0);
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        Callback cb;
        f.service.sendDb(cb.function);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls().size(), 1, kEventPatienceMs);
        QCOMPARE(cb.calls()[0].toList(), QVariantList());

        QCOMPARE(f.server.uploads().size(), 1);
        const QList<FakeRequest::Part> parts = f.server.uploads()[0].multipart();
        QCOMPARE(parts[0].name, QByteArray("file_db"));
        QCOMPARE(parts[0].fileName, QByteArray("point.db"));
        QTemporaryDir received;
        writeFile(received.filePath(QStringLiteral("point.db")), parts[0].data);
        QString value;
        {
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("received"));
            copy.setDatabaseName(received.filePath(QStringLiteral("point.db")));
            QVERIFY(copy.open());
            QSqlQuery query(copy);
            QVERIFY(query.exec(QStringLiteral("SELECT value FROM config WHERE key = 'kept-in-log'")));
            if (query.next())
                value = query.value(0).toString();
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("received"));
        QCOMPARE(value, QStringLiteral("yes"));
    }

    void sendDbFailureRemovesTheArchiveAndAnswersTheCallback()
    {
        TempDataDir data;
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        writeFile(kktLogsDir() + QStringLiteral("/kkt-1.log"), "x");
        f.server.route("POST", QStringLiteral("/terminal/v1/uploads/*"), [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"message", "disk full"}}, 500);
        });
        Callback cb;
        f.service.sendDb(cb.function);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls().size(), 1, kEventPatienceMs);
        QCOMPARE(cb.calls()[0].toList(),
                 (QVariantList{QStringLiteral("Внутрення ошибка сервера"), QStringLiteral("disk full")}));
        QCOMPARE(f.server.requests(QStringLiteral("/terminal/v1/uploads/db-and-log"))[0].multipart().size(), 1);
        QVERIFY(!QFileInfo::exists(kktLogsZipPath()));
    }

    void sendDbWithNothingToSendSendsNothing()
    {
        TempDataDir data;
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        f.server.clearRequests();
        Callback cb;
        f.service.sendDb(cb.function);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls().size(), 1, kEventPatienceMs);
        QCOMPARE(cb.calls()[0].toList(),
                 (QVariantList{QStringLiteral("Не найдено ни одного файла для отправки"), QString()}));
        settle(100);
        QCOMPARE(f.server.requests().size(), 0);
    }

    void pingClusterAnswersTheCallback()
    {
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        Callback ok;
        f.service.pingCluster(ok.function);
        QTRY_COMPARE_WITH_TIMEOUT(ok.calls().size(), 1, kEventPatienceMs);
        const QVariantList answer = ok.calls()[0].toList();
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer[0], QVariant(false));
        QVERIFY(answer[1].toInt() >= 0);

        f.server.route("POST", QStringLiteral("/terminal/v1/ping"),
                       [](const FakeRequest &) { return FakeResponse::json(QJsonObject(), 500); });
        Callback failed;
        f.service.pingCluster(failed.function);
        QTRY_COMPARE_WITH_TIMEOUT(failed.calls().size(), 1, kEventPatienceMs);
        QCOMPARE(failed.calls()[0].toList(),
                 (QVariantList{QStringLiteral("Внутрення ошибка сервера"), QString()}));
    }

    void warehouseListsUseTheirPaths()
    {
        ServiceFixture f;
        QVERIFY(!exceptionOf<QException>(f.signIn()));
        QVERIFY(waitFinished(f.service.warehouseEndpoint(QStringLiteral("invoice"))));
        const FakeRequest invoice = f.server.requests().constLast();
        QCOMPARE(invoice.path, QStringLiteral("/terminal/v1/warehouse/invoices"));
        QCOMPARE(invoice.query.queryItemValue("expand"), QStringLiteral("createdBy,warehouseInvoiceItems"));
        QVERIFY(waitFinished(f.service.warehouseEndpoint(QStringLiteral("other"))));
        QCOMPARE(f.server.requests().constLast().path, QStringLiteral("/terminal/v1"));
    }

    void runDescribesTheScreenAndWarnsOnceAboutPlainHttp()
    {
        ServiceFixture f;
        LogCapture capture;
        f.service.run();
        f.service.run();
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QVERIFY(waitFinished(f.service.requestRegistration(QStringLiteral("point1"))));
        const FakeRequest r = f.server.requests().constLast();
        QCOMPARE(r.header("X-Screen-Width"), QByteArray::number(screen->size().width()));
        QCOMPARE(r.header("X-Screen-Orientation"), QByteArray::number(int(screen->primaryOrientation())));
        QCOMPARE(capture.messages(QStringLiteral("[VXAPISERVICE] op=run")),
                 QStringList{QStringLiteral("[VXAPISERVICE] op=run status=insecure use_https=false "
                                            "ignore_ssl_errors=false")});
        const QStringList screenLines = capture.messages(QStringLiteral("[VXAPISERVICE][SCREEN]"));
        QCOMPARE(screenLines.size(), 2);
        QVERIFY(screenLines[0].endsWith(QStringLiteral(" orientation=")
                                        + QString::fromLatin1(QMetaEnum::fromType<Qt::ScreenOrientation>()
                                                                  .valueToKey(screen->primaryOrientation()))));
    }
};

VX4_REGISTER_TEST(TestVXApiService)
#include "tst_vxapiservice.moc"
