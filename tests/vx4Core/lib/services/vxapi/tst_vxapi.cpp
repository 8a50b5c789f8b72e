#include "allocationmeter.h"
#include "apitesthelpers.h"
#include "fakeserver.h"
#include "appcore/configs/logconfig.h"
#include "services/logs/logservice.h"
#include "services/vxapi/networkexception.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiexception.h"
#include "shared/compression/gzip.h"
#include "shared/dbconnectionregistry.h"
#include "shared/logging.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {
const QString tokenPath = QStringLiteral("/terminal/v1/oauth/token");
const QString syncPath = QStringLiteral("/terminal/v2/sync-db");

// A client pointed at a fresh fake server through its proxy.
struct Fixture {
    FakeServer server;
    VXAPI api;

    Fixture()
    {
        server.installAsProxy();
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
    }

    bool signIn(int lifetime = 3600)
    {
        server.setTokenLifetime(lifetime);
        const APIFuture token = api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        return waitFinished(token) && !exceptionOf<QException>(token);
    }

    // Answers the sync-db request with `response` from now on.
    void answerSync(const FakeResponse &response)
    {
        server.route("POST", syncPath, [response](const FakeRequest &) { return response; });
    }
};

// Writes `bytes` into `name` in `dir`; its path, or empty when it failed.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

// Starts the operation named as in the tables below; `dumpPath` is the file
// an upload sends.
APIFuture startOperation(VXAPI &api, const QString &operation, const QString &dumpPath)
{
    if (operation == "registration")
        return api.requestRegistration(QStringLiteral("point1"), QStringLiteral("dev-1"));
    if (operation == "token")
        return api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
    if (operation == "refresh")
        return api.requestRefresh();
    if (operation == "ping")
        return api.requestPing();
    if (operation == "syncOff")
        return api.requestSyncOff();
    if (operation == "upload")
        return api.requestUpload(QStringLiteral("dump"), {{QStringLiteral("file"), dumpPath}});
    if (operation == "logs")
        return api.requestSendLogs(QJsonArray{QJsonObject{{"message", "x"}}});
    if (operation == "syncDB")
        return api.requestSyncDB(QJsonArray(), 0);
    if (operation == "get")
        return api.requestGet(QStringLiteral("/menu"));
    if (operation == "create")
        return api.requestCreate(QJsonObject{{"uuid", "7"}}, QStringLiteral("/orders"));
    if (operation == "patch")
        return api.requestPatch(QJsonObject{{"total", 1}}, QStringLiteral("/orders/7"));
    if (operation == "delete")
        return api.requestDelete(QStringLiteral("/orders/7"));
    if (operation == "clientOrders")
        return api.requestClientOrders(1, QStringLiteral("c1"));
    return QtFuture::makeExceptionalFuture<QJsonObject>(QException());
}

QByteArray incompressible(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(5);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

}

Q_DECLARE_METATYPE(FakeResponse)

class TestVXAPI : public QObject
{
    Q_OBJECT
private slots:
    void urlFollowsSchemeHostAndDomain()
    {
        // Before any domain the host name begins with "." and cannot go out.
        VXAPI api;
        QVERIFY(!api.buildUrl(QStringLiteral("/v1/x")).isValid());

        Fixture f;
        QVERIFY(f.signIn());
        QCOMPARE(f.api.buildUrl(QStringLiteral("/v1/x")).toString(),
                 QStringLiteral("http://point1.vx.test/terminal/v1/x"));
        f.api.setUseHttps(true);
        QCOMPARE(f.api.buildUrl(QStringLiteral("/v1/x")).toString(),
                 QStringLiteral("https://point1.vx.test/terminal/v1/x"));
        f.api.setHost(QString());
        QCOMPARE(f.api.buildUrl(QString()).host(), QStringLiteral("point1.veltranix.ru"));
        QCOMPARE(f.server.requests().constLast().host, QStringLiteral("point1.vx.test"));
    }

    void headersPerOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("authorization");
        QTest::addColumn<bool>("acceptGzip");
        QTest::addColumn<int>("device"); // 0 none, 1 OS only, 2 all
        QTest::newRow("registration") << "registration" << "/terminal/v1/registration" << true << false << false << 2;
        QTest::newRow("token") << "token" << "/terminal/v1/oauth/token" << true << false << false << 2;
        QTest::newRow("refresh") << "refresh" << "/terminal/v1/oauth/token" << true << false << false << 1;
        QTest::newRow("ping") << "ping" << "/terminal/v1/ping" << false << false << false << 0;
        QTest::newRow("sync-off") << "syncOff" << "/terminal/v1/sync-off" << true << true << false << 0;
        QTest::newRow("upload") << "upload" << "/terminal/v1/uploads/dump" << false << true << false << 0;
        QTest::newRow("logs") << "logs" << "/terminal/v1/logs" << true << true << true << 0;
        QTest::newRow("sync-db") << "syncDB" << "/terminal/v2/sync-db" << true << true << true << 0;
        QTest::newRow("get") << "get" << "/terminal/v1/menu" << true << true << true << 0;
        QTest::newRow("create") << "create" << "/terminal/v1/orders" << true << true << true << 0;
        QTest::newRow("patch") << "patch" << "/terminal/v1/orders/7" << true << true << true << 0;
        QTest::newRow("delete") << "delete" << "/terminal/v1/orders/7" << true << true << true << 0;
        QTest::newRow("client orders") << "clientOrders" << "/terminal/v1/orders" << true << true << true << 0;
    }

    void headersPerOperation()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(bool, json);
        QFETCH(bool, authorization);
        QFETCH(bool, acceptGzip);
        QFETCH(int, device);

        Fixture f;
        QVERIFY(f.signIn());
        f.api.setVersion(QStringLiteral("1.0.2"), QStringLiteral("85"));
        f.api.setAppName(QStringLiteral("qu"), QStringLiteral("queue"));
        QTemporaryDir dir;
        const QString dump = writeFile(dir, QStringLiteral("crash.dmp"), "dump");
        QVERIFY(!dump.isEmpty());
        f.server.clearRequests();

        const APIFuture future = startOperation(f.api, operation, dump);
        QVERIFY(waitFinished(future));

        QCOMPARE(f.server.requests().size(), 1);
        const FakeRequest r = f.server.requests().constFirst();
        QCOMPARE(r.path, path);
        QCOMPARE(r.header("X-Version-Name"), QByteArray("1.0.2"));
        QCOMPARE(r.header("X-Version-Code"), QByteArray("85"));
        QCOMPARE(r.header("X-App"), QByteArray("queue"));
        QVERIFY(!r.hasHeader("X-Support-Mode"));
        QCOMPARE(r.header("Content-Type") == "application/json", json);
        if (operation == "upload")
            QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(r.hasHeader("Authorization"), authorization);
        if (authorization)
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer access-1"));
        // Qt adds its own "gzip, deflate" where the client sets none.
        QCOMPARE(r.header("Accept-Encoding") == "gzip", acceptGzip);
        QCOMPARE(r.hasHeader("X-Os-Version"), device >= 1);
        QCOMPARE(r.hasHeader("X-Os-Model"), device >= 1);
        QCOMPARE(r.hasHeader("X-Architecture"), device >= 1);
        for (const char *name : {"X-Screen-Width", "X-Screen-Height", "X-Screen-Dpi",
                                 "X-Screen-Orientation", "X-Longitude", "X-Latitude", "X-Thread-Pool"})
            QCOMPARE(r.hasHeader(name), device == 2);
        QVERIFY(!r.hasHeader("Content-Encoding"));
    }

    void deviceHeadersCarryPositionAndScreen()
    {
        Fixture f;
        f.api.requestRegistration(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(f.server.waitForRequests(1));
        QCOMPARE(f.server.requests()[0].header("X-Latitude"), QByteArray("0"));
        QCOMPARE(f.server.requests()[0].header("X-Screen-Width"), QByteArray("0"));

        f.api.setCoordinates(55.755826, 37.6173);
        f.api.setWindowSize(1920, 1080, 81.58654, 2);
        f.api.enableSupportMode();
        f.api.requestRegistration(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(f.server.waitForRequests(2));
        const FakeRequest r = f.server.requests()[1];
        QCOMPARE(r.header("X-Latitude"), QByteArray("55.7558"));
        QCOMPARE(r.header("X-Longitude"), QByteArray("37.6173"));
        QCOMPARE(r.header("X-Screen-Width"), QByteArray("1920"));
        QCOMPARE(r.header("X-Screen-Height"), QByteArray("1080"));
        QCOMPARE(r.header("X-Screen-Dpi"), QByteArray("81.5865"));
        QCOMPARE(r.header("X-Screen-Orientation"), QByteArray("2"));
        QCOMPARE(r.header("X-Thread-Pool"), QByteArray::number(QThread::idealThreadCount()));
        QCOMPARE(r.header("X-Support-Mode"), QByteArray("1"));
        QCOMPARE(r.json().object(), (QJsonObject{{"uuid", "dev-1"}}));

        f.api.requestPing();
        QVERIFY(f.server.waitForRequests(3));
        QCOMPARE(f.server.requests()[2].header("X-Support-Mode"), QByteArray("1"));
    }

    void validTokenSendsAtOnce()
    {
        Fixture f;
        QVERIFY(f.signIn(3600));
        const qint64 expected = QDateTime::currentSecsSinceEpoch() + 3540;
        QVERIFY(qAbs(f.api.tokenExpiresAt() - expected) <= 1);
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 0);
        QVERIFY(waitFinished(sync));
        QCOMPARE(f.server.count(tokenPath), 1);
        QCOMPARE(f.server.count(syncPath), 1);
    }

    void firstGuardedCallRefreshesWithTheEmptyTokenAndFailsWithIt()
    {
        Fixture f; // no token reply read yet
        QVERIFY(waitFinished(f.api.requestRegistration(QStringLiteral("point1"), QStringLiteral("dev-1"))));
        f.server.clearRequests();
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        QSignalSpy rejected(&f.api, &VXAPI::accessRejected);
        const APIFuture create = f.api.requestCreate(QJsonObject{{"uuid", "1"}}, QStringLiteral("/orders"));
        QVERIFY(waitFinished(create));
        QCOMPARE(f.server.count(tokenPath), 1);
        QCOMPARE(f.server.requests(tokenPath)[0].json().object(),
                 (QJsonObject{{"grant_type", "refresh_token"}, {"refresh_token", ""}}));
        QCOMPARE(f.server.requests().size(), 1); // the create itself never went out
        const auto e = exceptionOf<VXAPIException>(create);
        QVERIFY(e);
        QCOMPARE(e->httpStatus(), 1);
        QCOMPARE(e->error(), int(QNetworkReply::AuthenticationRequiredError));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(rejected.count(), 0);
    }

    void expiredTokenIsRefreshedExactlyOnce()
    {
        Fixture f;
        QVERIFY(f.signIn(0)); // every token the server gives is already stale
        QVERIFY(f.api.tokenExpiresAt() < QDateTime::currentSecsSinceEpoch());
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 5);
        QVERIFY(waitFinished(sync));
        settle(100);
        QCOMPARE(f.server.count(tokenPath), 2); // sign-in and one refresh
        QCOMPARE(f.server.requests(tokenPath)[1].json().object().value("refresh_token").toString(),
                 QStringLiteral("refresh-1"));
        QCOMPARE(f.server.count(syncPath), 1);
        QCOMPARE(f.server.requests(syncPath)[0].header("Authorization"), QByteArray("Bearer access-2"));
        QVERIFY(!exceptionOf<QException>(sync));
        QVERIFY(sync.result().contains("timestamp"));
        QCOMPARE(f.api.refreshToken(), QStringLiteral("refresh-2"));
    }

    // A refresh that is lost, refused, fails or times out never leaves the
    // client presenting a dead refresh token: it signs in again with the
    // uuid grant and the pull goes through.
    void failedRefreshSignsInAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the answer is lost on the way") << "lost";
        QTest::newRow("refused with 401") << "401";
        QTest::newRow("server error 500") << "500";
        QTest::newRow("no answer within the time limit") << "timeout";
    }

    void failedRefreshSignsInAgain()
    {
        QFETCH(QString, fault);
        Fixture f;
        QVERIFY(f.signIn(0)); // every pull must renew first
        const FakeServer::Handler platform = f.server.handler("POST", tokenPath);
        f.server.route("POST", tokenPath, [platform, fault](const FakeRequest &r) {
            if (r.json().object().value("grant_type").toString() != QLatin1String("refresh_token"))
                return platform(r);
            if (fault == QLatin1String("lost")) {
                platform(r); // the server rotates the pair; its answer never arrives
                return FakeResponse::closeConnection();
            }
            if (fault == QLatin1String("timeout"))
                return FakeResponse::noResponse();
            return FakeResponse::json(QJsonObject{{"message", "no"}}, fault.toInt());
        });
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        const int issued = f.server.tokensIssued();

        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 5);
        QVERIFY(waitFinished(sync, VXAPI::requestTimeoutMs + 10000));
        QVERIFY(!exceptionOf<QException>(sync));
        QVERIFY(sync.result().contains("timestamp"));
        QCOMPARE(f.server.requests(tokenPath).constLast().json().object().value("grant_type").toString(),
                 QStringLiteral("uuid"));
        QCOMPARE(f.server.requests(syncPath).constLast().header("Authorization"),
                 "Bearer " + f.server.accessToken().toUtf8());
        QVERIFY(f.server.tokensIssued() > issued);
        QCOMPARE(errors.count(), 0);
    }

    // A renewal that fails both ways counts as a failed request (so the
    // service can go offline and check); once the server answers again the
    // next pull goes through, although the old refresh token died with the
    // lost answer.
    void renewalFailingBothWaysCountsAndRecovers()
    {
        Fixture f;
        QVERIFY(f.signIn(0));
        const FakeServer::Handler platform = f.server.handler("POST", tokenPath);
        f.server.route("POST", tokenPath, [platform](const FakeRequest &r) {
            if (r.json().object().value("grant_type").toString() == QLatin1String("refresh_token"))
                platform(r);
            return FakeResponse::closeConnection();
        });
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        QSignalSpy rejected(&f.api, &VXAPI::accessRejected);
        const APIFuture failed = f.api.requestSyncDB(QJsonArray(), 5);
        QVERIFY(waitFinished(failed));
        QVERIFY(exceptionOf<NetworkException>(failed));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(rejected.count(), 0);
        QCOMPARE(f.server.count(syncPath), 0);

        f.server.route("POST", tokenPath, platform); // the server is back
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 5);
        QVERIFY(waitFinished(sync));
        QVERIFY(!exceptionOf<QException>(sync));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(f.server.requests(syncPath).constLast().header("Authorization"),
                 "Bearer " + f.server.accessToken().toUtf8());
    }

    void tokenReplyWithoutAccessTokenKeepsThePair()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("POST", tokenPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"refresh_token", "r"}, {"expires_in", 100}});
        });
        const qint64 expiresAt = f.api.tokenExpiresAt();
        const APIFuture token = f.api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(waitFinished(token));
        const auto e = exceptionOf<NetworkException>(token);
        QVERIFY(e);
        QCOMPARE(e->error(), NetworkException::InvalidJson);
        QCOMPARE(f.api.accessToken(), QStringLiteral("access-1"));
        QCOMPARE(f.api.refreshToken(), QStringLiteral("refresh-1"));
        QCOMPARE(f.api.tokenExpiresAt(), expiresAt);
    }

    void rejectedTokenRecordsTheStatusAndKeepsThePair()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("POST", tokenPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"code", 1011}, {"message", "off"}}, 403);
        });
        const APIFuture token = f.api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(waitFinished(token));
        auto e = exceptionOf<VXAPIException>(token);
        QVERIFY(e);
        QCOMPARE(e->httpStatus(), 403);
        QCOMPARE(e->message(), QStringLiteral("Терминал отключён"));
        QCOMPARE(e->description(), QStringLiteral("off"));
        QCOMPARE(f.api.accessToken(), QStringLiteral("access-1"));

        const APIFuture refresh = f.api.requestRefresh();
        QVERIFY(waitFinished(refresh));
        e = exceptionOf<VXAPIException>(refresh);
        QVERIFY(e);
        QCOMPARE(e->httpStatus(), 1);
    }

    void syncReplyForms_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<int>("error");       // 0: success
        QTest::addColumn<bool>("serverError"); // a VXAPIException
        const QByteArray object = R"({"timestamp":7,"tables":{"order":[{"uuid":"a"}]}})";
        QTest::newRow("plain object") << 200 << object << QByteArray() << 0 << false;
        QTest::newRow("gzip object") << 200 << gzipCompress(object, 9) << QByteArray("gzip") << 0 << false;
        QTest::newRow("plain body marked gzip is read as it came")
            << 200 << object << QByteArray("gzip") << 0 << false;
        QTest::newRow("deflate is not understood") << 200 << object << QByteArray("deflate") << 5001 << false;
        QTest::newRow("GZIP in capitals is not gzip") << 200 << object << QByteArray("GZIP") << 5001 << false;
        QTest::newRow("unknown encoding wins over a server error")
            << 500 << object << QByteArray("br") << 5001 << false;
        QTest::newRow("empty body") << 200 << QByteArray() << QByteArray() << 5002 << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QByteArray() << 5002 << false;
        QTest::newRow("corrupt gzip") << 200 << gzipCompress(object, 9).left(20) << QByteArray("gzip") << 5002 << false;
        QTest::newRow("empty body with 500")
            << 500 << QByteArray() << QByteArray() << int(QNetworkReply::InternalServerError) << true;
        QTest::newRow("404 with an error object")
            << 404 << QByteArray(R"({"message":"nope"})") << QByteArray()
            << int(QNetworkReply::ContentNotFoundError) << true;
    }

    void syncReplyForms()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        QFETCH(int, error);
        QFETCH(bool, serverError);
        Fixture f;
        QVERIFY(f.signIn());
        FakeResponse response = FakeResponse::raw(status, body);
        if (!encoding.isEmpty())
            response.withHeader("Content-Encoding", encoding);
        f.answerSync(response);

        APIFuture sync;
        bool finishedAtSignal = true;
        QObject::connect(&f.api, &VXAPI::successRequest, &f.api,
                         [&] { finishedAtSignal = sync.isFinished(); });
        QSignalSpy successes(&f.api, &VXAPI::successRequest);
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        sync = f.api.requestSyncDB(QJsonArray(), 0);
        QVERIFY(waitFinished(sync));
        if (error == 0) {
            QVERIFY(!exceptionOf<QException>(sync));
            QCOMPARE(sync.result().value("timestamp").toInt(), 7);
            QCOMPARE(successes.count(), 1);
            QVERIFY(!finishedAtSignal);
            QCOMPARE(errors.count(), 0);
            return;
        }
        const auto e = exceptionOf<NetworkException>(sync);
        QVERIFY(e);
        QCOMPARE(e->error(), error);
        QCOMPARE(e->httpStatus(), 1);
        QCOMPARE(bool(exceptionOf<VXAPIException>(sync)), serverError);
        QCOMPARE(successes.count(), 0);
        QCOMPARE(errors.count(), 1);
        if (status == 404)
            QCOMPARE(e->body(), (QJsonObject{{"message", "nope"}}));
    }

    // A success whose body is not JSON did not come from the server (a
    // captive portal's page, a proxy's, a damaged gzip body): every
    // operation that reads a body fails with it, so that nothing is counted
    // as taken. A success with no body at all is an empty answer.
    void unreadableSuccessBodyFailsEveryReader_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error"); // 0: success
        const QByteArray portal("<html><body>Sign in to use the Wi-Fi</body></html>");
        for (const char *operation : {"registration", "token", "syncOff", "upload", "logs",
                                      "syncDB", "get", "create", "patch", "delete",
                                      "clientOrders"})
            QTest::addRow("%s: an HTML page", operation) << operation << portal << 5002;
        QTest::newRow("get: a damaged gzip body")
            << "get" << gzipCompress(R"({"a":1})", 9).left(20) << 5002;
        for (const char *operation : {"syncOff", "upload", "logs", "get", "create", "patch",
                                      "delete"})
            QTest::addRow("%s: no body", operation) << operation << QByteArray() << 0;
    }

    void unreadableSuccessBodyFailsEveryReader()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        Fixture f;
        QVERIFY(f.signIn());
        QTemporaryDir dir;
        const QString dump = writeFile(dir, QStringLiteral("crash.dmp"), "dump");
        QVERIFY(!dump.isEmpty());
        f.server.route("*", QStringLiteral("/terminal/*"), [body](const FakeRequest &) {
            return FakeResponse::raw(200, body, "text/html");
        });

        const APIFuture future = startOperation(f.api, operation, dump);
        QVERIFY(waitFinished(future));
        QCOMPARE(f.server.requests().size(), 2); // the sign-in and this one
        if (error == 0) {
            QVERIFY(!exceptionOf<QException>(future));
            return;
        }
        const auto e = exceptionOf<NetworkException>(future);
        QVERIFY(e);
        QCOMPARE(e->error(), error);
        QVERIFY(!exceptionOf<VXAPIException>(future));
    }

    void syncQueryCarriesTablesThenTime()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), -30,
                                                   {QStringLiteral("order"), QStringLiteral("receipt&x")});
        QVERIFY(waitFinished(sync));
        const QList<QPair<QString, QString>> items =
            f.server.requests(syncPath)[0].query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items, (QList<QPair<QString, QString>>{{"return_only[]", "order"},
                                                         {"return_only[]", "receipt&x"},
                                                         {"updated_after", "-30"}}));
        const APIFuture bare = f.api.requestSyncDB(QJsonArray(), 12);
        QVERIFY(waitFinished(bare));
        QCOMPARE(f.server.requests(syncPath)[1].query.query(), QStringLiteral("updated_after=12"));
    }

    void failuresMapToErrorTypes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "404" << int(QNetworkReply::ContentNotFoundError)
                             << QStringLiteral("Контент не был найден на сервере");
        QTest::newRow("500") << "500" << int(QNetworkReply::InternalServerError)
                             << QStringLiteral("Внутрення ошибка сервера");
        QTest::newRow("closed connection") << "close" << int(QNetworkReply::RemoteHostClosedError)
                                           << QStringLiteral("Cервер преждевременно разорвал соединение");
    }

    void failuresMapToErrorTypes()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("GET", QStringLiteral("/terminal/v1/menu"), [kind](const FakeRequest &) {
            if (kind == "close")
                return FakeResponse::closeConnection();
            return FakeResponse::gzipJson(QJsonObject{{"message", "m"}}, kind.toInt());
        });
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        QSignalSpy rejected(&f.api, &VXAPI::accessRejected);
        const APIFuture get = f.api.requestGet(QStringLiteral("/menu"));
        QVERIFY(waitFinished(get));
        const auto e = exceptionOf<VXAPIException>(get);
        QVERIFY(e);
        QCOMPARE(e->error(), error);
        QCOMPARE(e->message(), message);
        QCOMPARE(e->httpStatus(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(rejected.count(), 0);
        if (kind == "close")
            QVERIFY(e->isTransientError());
        else
            QCOMPARE(e->description(), QStringLiteral("m"));
    }

    void accessRejectionIsSignalledBeforeTheFutureFails()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("POST", QStringLiteral("/terminal/v1/orders"), [](const FakeRequest &) {
            return FakeResponse::gzipJson(QJsonObject{{"code", 1011}, {"message", "off"}}, 422);
        });
        APIFuture create;
        QStringList order;
        QObject::connect(&f.api, &VXAPI::errorRequest, &f.api, [&] {
            order << (create.isFinished() ? "errorRequest after" : "errorRequest");
        });
        QObject::connect(&f.api, &VXAPI::accessRejected, &f.api,
                         [&](int code, const QString &m, const QString &d) {
                             order << QStringLiteral("accessRejected %1 %2 %3").arg(code).arg(m, d);
                         });
        create = f.api.requestCreate(QJsonObject{{"uuid", "1"}}, QStringLiteral("/orders"));
        QVERIFY(waitFinished(create));
        QCOMPARE(order, (QStringList{"errorRequest", "accessRejected 1011 Терминал отключён off"}));
        const auto e = exceptionOf<VXAPIException>(create);
        QVERIFY(e);
        QCOMPARE(e->body(), (QJsonObject{{"code", 1011}, {"message", "off"}}));
        QCOMPARE(e->httpStatus(), 1);

        // the log push fails alike, silently
        f.server.route("POST", QStringLiteral("/terminal/v1/logs"), [](const FakeRequest &) {
            return FakeResponse::gzipJson(QJsonObject{{"code", 1011}}, 422);
        });
        order.clear();
        const APIFuture logs = f.api.requestSendLogs(QJsonArray{QJsonObject{{"message", "x"}}});
        QVERIFY(waitFinished(logs));
        QVERIFY(exceptionOf<VXAPIException>(logs));
        QVERIFY(order.isEmpty());
    }

    void timeLimitFailsTheCall()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.answerSync(FakeResponse::noResponse());
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        QElapsedTimer clock;
        clock.start();
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 0, {}, 250);
        QVERIFY(waitFinished(sync));
        QVERIFY(clock.elapsed() >= 225); // coarse timers may fire up to 5 % early
        const auto e = exceptionOf<NetworkException>(sync);
        QVERIFY(e);
        QCOMPARE(e->error(), int(QNetworkReply::TimeoutError));
        QCOMPARE(e->message(), QStringLiteral("Время ожидания подключения к серверу истекло"));
        QVERIFY(!exceptionOf<VXAPIException>(sync));
        QCOMPARE(errors.count(), 1);
    }

    // Replies above the limit are abandoned while they download (or while
    // they inflate), plain and gzip alike; one within it is read.
    void repliesAboveTheLimitAreRefused_data()
    {
        const qint64 limit = 1024 * 1024;
        const QByteArray plain = "{\"timestamp\": 7, \"pad\": \"" + QByteArray(2 * limit, 'x') + "\"}";
        const QByteArray small = "{\"timestamp\": 7, \"pad\": \"" + QByteArray(limit - 100, 'x') + "\"}";
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<int>("error"); // 0: read
        QTest::newRow("plain body above the limit")
            << FakeResponse::raw(200, plain) << NetworkException::ReplyTooLarge;
        QTest::newRow("plain body of unknown length that never ends")
            << FakeResponse::unterminated(200, plain) << NetworkException::ReplyTooLarge;
        QTest::newRow("gzip body above the limit")
            << FakeResponse::raw(200, gzipCompress(incompressible(2 * limit), 1))
                   .withHeader("Content-Encoding", "gzip")
            << NetworkException::ReplyTooLarge;
        QTest::newRow("small gzip body inflating above the limit")
            << FakeResponse::raw(200, gzipCompress(plain, 9)).withHeader("Content-Encoding", "gzip")
            << NetworkException::ReplyTooLarge;
        QTest::newRow("plain body within the limit") << FakeResponse::raw(200, small) << 0;
        QTest::newRow("gzip body inflating within the limit")
            << FakeResponse::raw(200, gzipCompress(small, 9)).withHeader("Content-Encoding", "gzip")
            << 0;
    }

    void repliesAboveTheLimitAreRefused()
    {
        QFETCH(FakeResponse, response);
        QFETCH(int, error);
        Fixture f;
        QVERIFY(f.signIn());
        f.api.setMaxReplyBytes(1024 * 1024);
        f.answerSync(response);
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        const APIFuture sync = f.api.requestSyncDB(QJsonArray(), 0, {}, 20000);
        QVERIFY(waitFinished(sync, 15000)); // well before the time limit
        if (error == 0) {
            QVERIFY(!exceptionOf<QException>(sync));
            QCOMPARE(sync.result().value("timestamp").toInt(), 7);
            return;
        }
        const auto e = exceptionOf<NetworkException>(sync);
        QVERIFY(e);
        QCOMPARE(e->error(), error);
        QCOMPARE(e->message(), QStringLiteral("Слишком большой ответ от сервера"));
        QVERIFY(!e->isTransientError());
        QCOMPARE(errors.count(), 1);
    }

    // Every operation's reply is read through the one bounded reader: a body
    // above the limit is refused while it downloads, whichever path asked.
    void everyReplyPathIsBounded_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"registration", "token", "refresh", "ping", "syncOff", "upload",
                                      "logs", "syncDB", "get", "create", "patch", "delete",
                                      "clientOrders"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    void everyReplyPathIsBounded()
    {
        QFETCH(QString, operation);
        Fixture f;
        QVERIFY(f.signIn());
        f.api.setMaxReplyBytes(1024 * 1024);
        QTemporaryDir dir;
        QFile dump(dir.filePath(QStringLiteral("crash.dmp")));
        QVERIFY(dump.open(QIODevice::WriteOnly));
        dump.write("dump");
        dump.close();
        const QByteArray big = "{\"pad\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
        f.server.route("*", "*", [big](const FakeRequest &) { return FakeResponse::raw(200, big); });
        const APIFuture future = startOperation(f.api, operation, dump.fileName());
        QVERIFY(waitFinished(future, 15000));
        const auto e = exceptionOf<NetworkException>(future);
        QVERIFY(e);
        QCOMPARE(e->error(), NetworkException::ReplyTooLarge);
    }

    // A big answer, or a small gzip one that inflates to tens of MiB, is
    // read as it arrives and inflated and parsed off the GUI thread: beside
    // the body itself (read there in slices), the GUI thread allocates far
    // less than the JSON's size while the answer passes, where inflating or
    // parsing it there builds a document of about its size. The signal and
    // the result still come on it. The stand-in serves from a thread of its
    // own, so the GUI thread does only the client's work.
    void bigAnswerLeavesTheGuiThreadFree_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("commentLength");
        QTest::addColumn<int>("minJsonMiB");
        QTest::addColumn<int>("maxBodyKiB");
        QTest::newRow("plain body of 16 MiB and more") << false << 150000 << 100 << 16 << 65536;
        QTest::newRow("plain body of 60 MiB, just under the limit")
            << false << 73500 << 800 << 60 << 65536;
        QTest::newRow("gzip body of about 60 KiB inflating to about 60 MiB")
            << true << 2092 << 30000 << 50 << 70;
        QTest::newRow("gzip body under 256 KiB inflating to 360,000 rows")
            << true << 360000 << 100 << 16 << 255;
    }

    void bigAnswerLeavesTheGuiThreadFree()
    {
        QFETCH(bool, gzip);
        QFETCH(int, rowCount);
        QFETCH(int, commentLength);
        QFETCH(int, minJsonMiB);
        QFETCH(int, maxBodyKiB);
        QJsonArray rows;
        for (int i = 0; i < rowCount; ++i) {
            // Rows that repeat compress like a bomb.
            const int n = gzip ? 1 : i;
            rows.append(QJsonObject{{"uuid", QString::number(n)}, {"comment", QString(commentLength, 'c')},
                                    {"number", n}, {"updated_at", 1700000000 + n}});
        }
        const QByteArray json =
            QJsonDocument(QJsonObject{{"timestamp", 7}, {"tables", QJsonObject{{"receipt_item", rows}}}})
                .toJson(QJsonDocument::Compact);
        rows = QJsonArray();
        const QByteArray body = gzip ? gzipCompress(json, 9) : json;
        QVERIFY2(json.size() > minJsonMiB * 1024 * 1024 && json.size() < VXAPI::defaultMaxReplyBytes,
                 qPrintable(QString::number(json.size())));
        QVERIFY2(body.size() < maxBodyKiB * 1024, qPrintable(QString::number(body.size())));
        QVERIFY(AllocationMeter::active());

        ThreadedFakeServer standIn;
        FakeServer *server = standIn.server();
        server->installAsProxy();
        FakeResponse response = FakeResponse::raw(200, body);
        if (gzip)
            response = response.withHeader("Content-Encoding", "gzip");
        server->route("POST", syncPath, [response](const FakeRequest &) { return response; });
        standIn.start();
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        const APIFuture token = api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(waitFinished(token) && !exceptionOf<QException>(token));

        QThread *signalThread = nullptr;
        QObject::connect(&api, &VXAPI::successRequest, &api,
                         [&] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
        AllocationMeter gui;
        gui.start();
        const APIFuture sync = api.requestSyncDB(QJsonArray(), 0, {}, 30000);
        QVERIFY(waitFinished(sync, 30000));
        // Read before the answer is looked at below.
        const quint64 allocated = gui.allocatedBytes();
        const quint64 largest = gui.largestBlock();
        QVERIFY(!exceptionOf<QException>(sync));
        const QJsonObject answer = sync.result();
        QCOMPARE(answer.value("timestamp").toInt(), 7);
        const QJsonArray received = answer.value("tables").toObject().value("receipt_item").toArray();
        QCOMPARE(received.size(), rowCount);
        const QJsonObject last = received.last().toObject();
        QCOMPARE(last.value("number").toInt(), gzip ? 1 : rowCount - 1);
        QCOMPARE(last.value("comment").toString().size(), commentLength);
        QCOMPARE(signalThread, QThread::currentThread());
        qInfo() << "body bytes" << body.size() << "json bytes" << json.size() << "GUI thread allocated" << allocated
                << "largest block" << largest;
        // The largest block is the body, kept whole for the parse (a gzip
        // body is small).
        QVERIFY2(largest < quint64(body.size()) + 1024 * 1024,
                 qPrintable(QStringLiteral("a block of %1 bytes for a body of %2").arg(largest).arg(body.size())));
        QVERIFY2(allocated - largest < quint64(json.size() / 4),
                 qPrintable(QStringLiteral("the GUI thread allocated %1 bytes beside a block of %2 for %3 bytes "
                                           "of JSON")
                                .arg(allocated)
                                .arg(largest)
                                .arg(json.size())));
    }

    void gzipReadersReadBothForms()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("GET", QStringLiteral("/terminal/v1/plain"), [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"a", 1}});
        });
        f.server.route("GET", QStringLiteral("/terminal/v1/array"), [](const FakeRequest &) {
            return FakeResponse::gzipJson(QJsonArray{1, 2});
        });
        const APIFuture plain = f.api.requestGet(QStringLiteral("/plain"));
        const APIFuture array = f.api.requestGet(QStringLiteral("/array"));
        QVERIFY(waitFinished(plain) && waitFinished(array));
        QCOMPARE(plain.result(), (QJsonObject{{"a", 1}}));
        QCOMPARE(array.result(), QJsonObject());
    }

    // The log push as the display wires it: lines that each carried a
    // megabyte of a peer's flow name reach the server whole in number, in
    // compressed bodies of a bounded size, sent from a pool thread.
    void theLogPushSendsBoundedCompressedBatches()
    {
        Fixture f;
        QVERIFY(f.signIn());
        TempDataDir data;
        LogConfig config;
        config.period_push_ms = 20;
        LogService logs;
        logs.setLogConfigSource([&config] { return config; });
        logs.setUploader([api = &f.api](const QJsonArray &rows) { return api->requestSendLogs(rows); });
        logs.startWriter();
        const QString name(1024 * 1024, u'n');
        for (int i = 0; i < 100; ++i)
            VX_WARNING("[SYNC][WEBSOCKET] op=runFlow status=refused from=" << QString::number(i)
                                                                          << " flow_name=" << name);
        logs.run();
        const auto flowLines = [&f] {
            int count = 0;
            for (const QJsonValue &row : f.server.logs())
                count += row[QLatin1String("message")].toString().contains(QLatin1String("op=runFlow"));
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(flowLines(), 100, kEventPatienceMs);
        logs.stop();
        const QList<FakeRequest> requests = f.server.requests(QStringLiteral("/terminal/v1/logs"));
        qsizetype largestJson = 0;
        qsizetype largestBody = 0;
        for (const FakeRequest &request : requests) {
            QCOMPARE(request.header("Content-Encoding"), QByteArray("gzip"));
            const QByteArray json = gzipDecompress(request.body);
            // Row texts within the push's bytes, plus the keys and escapes of JSON.
            QVERIFY2(json.size() < LogService::MaxPushBytes + 100 * 256, qPrintable(QString::number(json.size())));
            largestJson = qMax(largestJson, json.size());
            largestBody = qMax(largestBody, request.body.size());
        }
        qInfo() << "pushes" << requests.size() << "largest JSON bytes" << largestJson << "largest gzip body"
                << largestBody;
        for (const QJsonValue &row : f.server.logs())
            QVERIFY(row[QLatin1String("message")].toString().toUtf8().size() <= logging::MaxLineBytes);
    }

    void largeBodiesAreCompressedWhenThatHelps()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QJsonArray logs;
        for (int i = 0; i < 40; ++i)
            logs.append(QJsonObject{{"level", 1}, {"message", QStringLiteral("[SYNC] op=sent status=ok %1").arg(i)}});
        QVERIFY(QJsonDocument(logs).toJson(QJsonDocument::Compact).size() >= 1024);
        const APIFuture sent = f.api.requestSendLogs(logs);
        QVERIFY(waitFinished(sent));
        QCOMPARE(sent.result().value("count").toInt(), 40);
        const FakeRequest r = f.server.requests(QStringLiteral("/terminal/v1/logs"))[0];
        QCOMPARE(r.header("Content-Encoding"), QByteArray("gzip"));
        QCOMPARE(f.server.logs(), logs);

        QNetworkRequest request;
        QByteArray small(1023, 'a');
        VXAPI::compressBody(request, small);
        QCOMPARE(small, QByteArray(1023, 'a'));
        QVERIFY(!request.hasRawHeader("Content-Encoding"));
        QByteArray noise = incompressible(2000);
        const QByteArray original = noise;
        VXAPI::compressBody(request, noise);
        QCOMPARE(noise, original);
        QVERIFY(!request.hasRawHeader("Content-Encoding"));
        QByteArray text(1024, 'a');
        VXAPI::compressBody(request, text);
        QCOMPARE(request.rawHeader("Content-Encoding"), QByteArray("gzip"));
        QCOMPARE(gzipDecompress(text), QByteArray(1024, 'a'));
    }

    void uploadSendsOnePartPerFile()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QTemporaryDir dir;
        const QString file = writeFile(dir, QStringLiteral("crash-1.zip"), "PK-bytes");
        QVERIFY(!file.isEmpty());
        const APIFuture upload = f.api.requestUpload(QStringLiteral("dump"), {{QStringLiteral("file"), file}});
        QVERIFY(waitFinished(upload));
        QCOMPARE(upload.result().value("files").toArray(), QJsonArray{"file"});
        const QList<FakeRequest::Part> parts = f.server.uploads()[0].multipart();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, QByteArray("file"));
        QCOMPARE(parts[0].fileName, QByteArray("crash-1.zip"));
        QCOMPARE(parts[0].data, QByteArray("PK-bytes"));
        QCOMPARE(f.server.uploads()[0].path, QStringLiteral("/terminal/v1/uploads/dump"));
    }

    void uploadOfAnUnreadableFileSendsNothing()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QSignalSpy errors(&f.api, &VXAPI::errorRequest);
        f.server.clearRequests();
        const QString missing = QStringLiteral("/nonexistent/point.db");
        const APIFuture upload = f.api.requestUpload(QStringLiteral("db-and-log"), {{QStringLiteral("file_db"), missing}});
        QVERIFY(waitFinished(upload));
        const auto e = exceptionOf<TextException>(upload);
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Не удалось открыть файл для отправки: ") + missing);
        settle(100);
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(errors.count(), 0);
    }

    void pingMeasuresAndFailsOnAFailedReply()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.server.route("POST", QStringLiteral("/terminal/v1/ping"),
                       [](const FakeRequest &) { return FakeResponse::json(QJsonObject()).delayed(50); });
        const APIFuture ping = f.api.requestPing();
        QVERIFY(waitFinished(ping));
        QVERIFY(ping.result().value("ping").toInteger() >= 45);

        f.server.route("POST", QStringLiteral("/terminal/v1/ping"),
                       [](const FakeRequest &) { return FakeResponse::json(QJsonObject(), 503); });
        const APIFuture failed = f.api.requestPing();
        QVERIFY(waitFinished(failed));
        const auto e = exceptionOf<VXAPIException>(failed);
        QVERIFY(e);
        QCOMPARE(e->error(), int(QNetworkReply::ServiceUnavailableError));
    }

    void clientOrdersPageIsReshaped()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const QString client = QStringLiteral("c 1&page=9");
        for (int i = 0; i < 23; ++i)
            f.server.tables().upsert(QStringLiteral("order"),
                                     QJsonObject{{"uuid", QString::number(i)}, {"client_uuid", client}}, 1);
        f.server.tables().upsert(QStringLiteral("order"), QJsonObject{{"uuid", "other"}, {"client_uuid", "x"}}, 1);
        const APIFuture page = f.api.requestClientOrders(2, client);
        QVERIFY(waitFinished(page));
        QCOMPARE(page.result().keys(), (QStringList{"orders", "pagesCount"}));
        QCOMPARE(page.result().value("orders").toArray().size(), 3);
        QCOMPARE(page.result().value("pagesCount").toInt(), 2);
        const FakeRequest r = f.server.requests(QStringLiteral("/terminal/v1/orders"))[0];
        QCOMPARE(r.query.queryItemValue("client_uuid", QUrl::FullyDecoded), client);
        QCOMPARE(r.query.queryItemValue("page"), QStringLiteral("2"));
        QVERIFY(r.query.queryItemValue("expand", QUrl::FullyDecoded).contains("table, table.hall"));

        f.server.route("GET", QStringLiteral("/terminal/v1/orders"),
                       [](const FakeRequest &) { return FakeResponse::gzipJson(QJsonObject{{"x", 1}}); });
        const APIFuture empty = f.api.requestClientOrders(1, client);
        QVERIFY(waitFinished(empty));
        QCOMPARE(empty.result(), (QJsonObject{{"orders", QJsonArray()}, {"pagesCount", 0}}));
    }

    void invalidDomainIsRefusedWithoutTraffic_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::newRow("empty") << QString();
        QTest::newRow("two labels") << QStringLiteral("evil.com");
        QTest::newRow("with a port") << QStringLiteral("point1:81");
        QTest::newRow("path") << QStringLiteral("a/b");
        QTest::newRow("space") << QStringLiteral("point 1");
        QTest::newRow("leading hyphen") << QStringLiteral("-point");
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a'));
    }

    void invalidDomainIsRefusedWithoutTraffic()
    {
        QFETCH(QString, domain);
        Fixture f;
        QVERIFY(f.signIn());
        f.server.clearRequests();
        const APIFuture token = f.api.requestToken(domain, QStringLiteral("dev-1"));
        const APIFuture registration = f.api.requestRegistration(domain, QStringLiteral("dev-1"));
        QVERIFY(waitFinished(token) && waitFinished(registration));
        for (const APIFuture &future : {token, registration}) {
            const auto e = exceptionOf<TextException>(future);
            QVERIFY(e);
            QCOMPARE(e->message(), QStringLiteral("Невалидный домен"));
        }
        settle(100);
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(f.api.domain(), QStringLiteral("point1"));
        QVERIFY(VXAPI::isValidDomain(QString(63, QLatin1Char('a'))));
        QVERIFY(VXAPI::isValidDomain(QStringLiteral("Point-1")));
    }

    void poolThreadCallerGetsItsAnswer()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QThread *signalThread = nullptr;
        QObject::connect(&f.api, &VXAPI::successRequest, &f.api,
                         [&] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
        QFuture<QJsonObject> job = QtConcurrent::run([&f] {
            APIFuture sync = f.api.requestSyncDB(QJsonArray{QJsonObject{{"table", "order"},
                                                                         {"fields", QJsonObject{{"uuid", "o1"}}}}},
                                                 0, {QStringLiteral("order")});
            sync.waitForFinished();
            return sync.result();
        });
        QVERIFY(waitFinished(job));
        QCOMPARE(job.result().value("tables").toObject().value("order").toArray().size(), 1);
        QCOMPARE(signalThread, qApp->thread());
    }

    void replyAfterTheClientIsGoneIsDropped()
    {
        FakeServer server;
        server.installAsProxy();
        server.route("POST", tokenPath, [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"access_token", "a"}}).delayed(100);
        });
        auto *api = new VXAPI;
        api->setUseHttps(false);
        api->setHost(QStringLiteral("vx.test"));
        const APIFuture token = api->requestToken(QStringLiteral("point1"), QStringLiteral("d"));
        QVERIFY(server.waitForRequests(1));
        delete api;
        QVERIFY(waitFinished(token));
        QVERIFY(token.isCanceled());
    }

    // The client goes while a gzip answer is still being parsed on its
    // pool: the parse, held back until then, finishes into nothing and the
    // caller's future ends canceled.
    void clientGoneDuringTheParseCancelsTheCall()
    {
        FakeServer server;
        server.installAsProxy();
        server.route("POST", syncPath, [](const FakeRequest &) {
            return FakeResponse::gzipJson(QJsonObject{{"timestamp", 7}, {"tables", QJsonObject()}});
        });
        auto *api = new VXAPI;
        auto deleteApi = qScopeGuard([&api] { delete api; });
        api->setUseHttps(false);
        api->setHost(QStringLiteral("vx.test"));
        const APIFuture token = api->requestToken(QStringLiteral("point1"), QStringLiteral("d"));
        QVERIFY(waitFinished(token) && !exceptionOf<QException>(token));

        // Both parse threads wait here until the client is gone.
        QSemaphore entered;
        QSemaphore release;
        auto releaseAll = qScopeGuard([&release] { release.release(2); });
        QThreadPool *pool = VXAPI::replyParsePool();
        for (int i = 0; i < 2; ++i)
            pool->start([&] {
                entered.release();
                release.acquire();
            });
        QVERIFY(entered.tryAcquire(2, kEventPatienceMs));

        // The reply is released right after its body was handed to the parse.
        bool replyTaken = false;
        QNetworkAccessManager *manager = DbConnectionRegistry::instance()->networkAccessManager();
        QMetaObject::Connection watch = QObject::connect(manager, &QNetworkAccessManager::finished,
                                                          [&replyTaken](QNetworkReply *reply) {
            QObject::connect(reply, &QObject::destroyed, [&replyTaken] { replyTaken = true; });
        });
        const APIFuture sync = api->requestSyncDB(QJsonArray(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(replyTaken, kEventPatienceMs);
        QObject::disconnect(watch);
        QVERIFY(!sync.isFinished());

        delete api;
        api = nullptr;
        releaseAll.dismiss();
        release.release(2);
        QVERIFY(waitFinished(sync));
        QVERIFY(sync.isCanceled());
        QVERIFY(exceptionOf<QException>(sync) == std::nullopt);
    }
};

VX4_REGISTER_TEST(TestVXAPI)
#include "tst_vxapi.moc"
