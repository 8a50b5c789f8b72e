#include "appcore/appapiserviceenv.h"
#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "fakeserver.h"
#include "flows/authdomainflow.h"
#include "flows/flowfactory.h"
#include "flows/order/removedbflow.h"
#include "flowvalues.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "repos/envrepo.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiservice.h"
#include "testrunner.h"

#include <QtTest>
#include <memory>

namespace {
const QString kRegistration = QStringLiteral("/terminal/v1/registration");
const QString kToken = QStringLiteral("/terminal/v1/oauth/token");
const QString kFixedMessage = QStringLiteral("Не удалось подключиться к серверу.");
const QString kFixedDescription = QStringLiteral("Работа в режиме онлайн невозможна.");
const QString kAlreadyRegistered =
    QStringLiteral("Терминал с таким uuid уже зарегистрирован в системе");

QJsonObject serverError(int code, const QString &message)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

// The display's environment signed in through the real API service against
// the loopback stand-in of the maker's server, on a migrated point.db.
struct SignIn {
    PointDbFixture db{PointDbFixture::Migrated};
    FakeServer server;
    AppEnv env;
    VXAPI api;
    AppApiServiceEnv apiEnv{&env};
    VXApiService apiService{&apiEnv, &api};
    AppServices services;

    SignIn()
    {
        server.installAsProxy();
        env.serverHost.set(QStringLiteral("vx.test"));
        env.useHttps.set(false);
        env.deviceUuid.set(QStringLiteral("dev-1"));
        services.apiService = &apiService;
    }

    // Dispatches "auth_domain" with `args` and waits for its result.
    QStringList run(const QJsonObject &args)
    {
        std::unique_ptr<IFlow> flow(
            FlowFactory::create(QStringLiteral("auth_domain"), &env, services, args));
        QFuture<QList<QJSValue>> result = flow->run();
        QDeadlineTimer deadline(5000);
        while (!result.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!result.isFinished())
            return {QStringLiteral("<no result>")};
        return flowValueTexts(result.result());
    }
    QStringList run(const QString &domain)
    {
        return run(QJsonObject{{QStringLiteral("domain"), domain}});
    }

    QString storedDomain() const
    {
        return db.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString();
    }
    bool anyLocked() const
    {
        return env.pointDomain.locked || env.serverHost.locked || env.deviceUuid.locked;
    }
    bool allLocked() const
    {
        return env.pointDomain.locked && env.serverHost.locked && env.deviceUuid.locked;
    }
    QStringList flowLog(const LogCapture &capture) const
    {
        return capture.messages(QStringLiteral("[FLOW][AUTHDOMAIN]"));
    }
};
}

// The reduction of a typed address to the point's domain label.
class TestParseDomain : public QObject
{
    Q_OBJECT
private slots:
    void reducesToTheFirstLabel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reduced");
        QTest::newRow("scheme in mixed case, labels and path") << "HtTpS://Cafe-One.Vx.Example/menu"
                                                              << "cafe-one";
        QTest::newRow("plain http scheme") << "http://point1.vx.example" << "point1";
        QTest::newRow("single label is lower-cased whole") << "Point1" << "point1";
        QTest::newRow("blanks around are ignored") << "  \tPoint1.vx.example \n" << "point1";
        QTest::newRow("support form keeps the uuid") << "Cafe/3F2A-77" << "cafe/3f2a-77";
        QTest::newRow("support form with a scheme") << "https://cafe/dev-2" << "cafe/dev-2";
        QTest::newRow("colon and port stay before the first dot") << "cafe:8080.vx.example"
                                                                  << "cafe:8080";
        QTest::newRow("inner blank stays") << "my cafe.vx.example" << "my cafe";
        QTest::newRow("leading dot keeps text and case") << " .Hidden.Label " << ".Hidden.Label";
        QTest::newRow("scheme alone is kept as the label") << "https://" << "https://";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << "   " << "";
    }
    void reducesToTheFirstLabel()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reduced);
        QCOMPARE(AuthDomainFlow::parseDomain(typed), reduced);
    }
};

// Domain sign-in against the loopback server: registration, the 1003 path,
// the token, the stored domain and the locked variables.
class TestAuthDomainFlow : public QObject
{
    Q_OBJECT
private slots:
    void invalidDomainIsRefusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QJsonValue>("domain");
        QTest::addColumn<QString>("held");
        QTest::newRow("missing argument, registration path") << QJsonValue(QJsonValue::Undefined)
                                                             << "";
        QTest::newRow("number in place of the text") << QJsonValue(42) << "point1";
        QTest::newRow("blank text") << QJsonValue("  ") << "";
        QTest::newRow("port after the label") << QJsonValue("cafe:8080.vx.example") << "point1";
        QTest::newRow("inner blank") << QJsonValue("my cafe") << "";
        QTest::newRow("leading dot") << QJsonValue(".cafe") << "point1";
        QTest::newRow("label starting with a hyphen") << QJsonValue("-cafe") << "";
        QTest::newRow("support form without uuid") << QJsonValue("cafe/") << "point1";
        QTest::newRow("support form with a bad label") << QJsonValue("ca_fe/dev-2") << "";
    }
    void invalidDomainIsRefusedBeforeAnyRequest()
    {
        QFETCH(QJsonValue, domain);
        QFETCH(QString, held);
        SignIn f;
        f.env.pointDomain.set(held);
        QJsonObject args;
        if (!domain.isUndefined())
            args.insert(QStringLiteral("domain"), domain);

        QCOMPARE(f.run(args), (QStringList{"Невалидный домен", ""}));
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(f.env.pointDomain.get(), held);
        QCOMPARE(f.env.deviceUuid.get(), QStringLiteral("dev-1"));
        QVERIFY(!f.env.supportMode.get());
        QVERIFY(!f.anyLocked());
        QVERIFY(f.storedDomain().isEmpty());
    }

    void acceptedRegistrationChangesNothing()
    {
        SignIn f;
        LogCapture capture;
        for (int dispatch = 1; dispatch <= 2; ++dispatch) {
            QCOMPARE(f.run("https://Point1.vx.example"),
                     QStringList{"Запрос на регистрацию отправлен"});
            QCOMPARE(f.server.count(kRegistration), dispatch);
        }
        const FakeRequest request = f.server.requests(kRegistration).last();
        QCOMPARE(request.host, QStringLiteral("point1.vx.test"));
        QCOMPARE(request.json().object().value("uuid").toString(), QStringLiteral("dev-1"));
        QCOMPARE(f.server.count(kToken), 0);
        QVERIFY(f.env.pointDomain.get().isEmpty());
        QVERIFY(f.storedDomain().isEmpty());
        QVERIFY(!f.anyLocked());
        QVERIFY(f.flowLog(capture).isEmpty());
    }

    void alreadyRegisteredAdoptsTheDomainAndSignsIn()
    {
        SignIn f;
        LogCapture capture;
        f.server.respondOnce("POST", kRegistration,
                             FakeResponse::json(serverError(1003, "already registered"), 422));

        QCOMPARE(f.run("Point1"), QStringList{"<false>"});
        QCOMPARE(f.server.count(kRegistration), 1);
        QCOMPARE(f.server.count(kToken), 1);
        QCOMPARE(f.server.requests(kToken)[0].host, QStringLiteral("point1.vx.test"));
        QCOMPARE(f.env.pointDomain.get(), QStringLiteral("point1"));
        QCOMPARE(f.storedDomain(), QStringLiteral("point1"));
        QVERIFY(f.allLocked());
        QVERIFY(f.env.isOnline.get());
        QVERIFY(f.flowLog(capture).isEmpty());
    }

    void alreadyRegisteredWithAVariableThatStaysEmptyAsksOnce()
    {
        SignIn f;
        f.env.pointDomain.locked = true; // empty and not settable
        f.server.route("POST", kRegistration, [](const FakeRequest &) {
            return FakeResponse::json(serverError(1003, "already registered"), 422);
        });

        QCOMPARE(f.run("point1"), QStringList{kAlreadyRegistered});
        QCOMPARE(f.server.count(kRegistration), 1);
        QCOMPARE(f.server.count(kToken), 0);
        QVERIFY(f.storedDomain().isEmpty());
    }

    void grantedTokenStoresTheArgumentsDomainAndLocks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("stored");
        QTest::newRow("another domain than the held one")
            << "https://Point2.vx.example/x" << "point2.vx.test" << "dev-1" << "point2";
        QTest::newRow("support form signs in as the given device")
            << "Point1/Dev-9" << "point1.vx.test" << "dev-9" << "point1/dev-9";
    }
    void grantedTokenStoresTheArgumentsDomainAndLocks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(QString, uuid);
        QFETCH(QString, stored);
        SignIn f;
        f.env.pointDomain.set(QStringLiteral("point1"));
        QSignalSpy logged(&f.apiService, &IPointService::logged);

        QCOMPARE(f.run(typed), QStringList{"<false>"});
        QCOMPARE(f.server.count(kRegistration), 0);
        const FakeRequest request = f.server.requests(kToken).value(0);
        QCOMPARE(request.host, host);
        QCOMPARE(request.json().object().value("uuid").toString(), uuid);
        QCOMPARE(logged.count(), 1);
        QCOMPARE(f.storedDomain(), stored);
        QCOMPARE(f.env.pointDomain.get(), QStringLiteral("point1")); // until the next start
        QVERIFY(f.allLocked());

        // Locked for the rest of the process; a second sign-in still works.
        f.env.pointDomain.set(QStringLiteral("other"));
        f.env.serverHost.set(QStringLiteral("other.test"));
        f.env.deviceUuid.set(QStringLiteral("dev-other"));
        QCOMPARE(f.env.pointDomain.get(), QStringLiteral("point1"));
        QCOMPARE(f.env.serverHost.get(), QStringLiteral("vx.test"));
        QCOMPARE(f.env.deviceUuid.get(), uuid);
        QCOMPARE(f.run(typed), QStringList{"<false>"});
        QCOMPARE(f.server.count(kToken), 2);
    }

    void refusedTokenLocksNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("dropConfig");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("business code gives the server's error")
            << 403 << serverError(1010, "point is off") << false
            << QStringList{"Точка продаж неактивна", "point is off"};
        QTest::newRow("refusal without business code gives the fixed pair")
            << 401 << QJsonObject{{"code", QJsonValue::Null}, {"message", "Unknown device"}}
            << false << QStringList{kFixedMessage, kFixedDescription};
        QTest::newRow("failed write of the domain gives the fixed pair")
            << 200 << QJsonObject() << true << QStringList{kFixedMessage, kFixedDescription};
    }
    void refusedTokenLocksNothing()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, dropConfig);
        QFETCH(QStringList, result);
        SignIn f;
        LogCapture capture;
        f.env.pointDomain.set(QStringLiteral("point1"));
        if (status != 200)
            f.server.respondOnce("POST", kToken, FakeResponse::json(answer, status));
        if (dropConfig)
            QVERIFY(f.db.exec(QStringLiteral("DROP TABLE config")));
        else
            ENVRepo::insertENV(QStringLiteral("domain"), QStringLiteral("earlier"));

        QCOMPARE(f.run("point2"), result);
        QCOMPARE(f.server.count(kToken), 1);
        QVERIFY(!f.anyLocked());
        QCOMPARE(f.env.pointDomain.get(), QStringLiteral("point1"));
        if (!dropConfig)
            QCOMPARE(f.storedDomain(), QStringLiteral("earlier"));
        QVERIFY(f.flowLog(capture).isEmpty());
    }

    void failedRegistrationLogsOnceAndReturnsTheMessage_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("function");
        QTest::newRow("another server code")
            << false << "Терминал отключён"
            << QByteArray("AuthDomainFlow::run::<lambda_4>::operator ()");
        QTest::newRow("server cannot be reached")
            << true << "" << QByteArray("AuthDomainFlow::run::<lambda_");
    }
    void failedRegistrationLogsOnceAndReturnsTheMessage()
    {
        QFETCH(bool, serverDown);
        QFETCH(QString, message);
        QFETCH(QByteArray, function);
        SignIn f;
        LogCapture capture;
        if (serverDown)
            f.server.setDown(true);
        else
            f.server.respondOnce("POST", kRegistration,
                                 FakeResponse::json(serverError(1011, "terminal is off"), 403));

        const QStringList result = f.run("point1");
        QCOMPARE(result.size(), 1);
        QVERIFY(!result[0].isEmpty());
        if (!message.isEmpty())
            QCOMPARE(result[0], message);

        QList<LogCapture::Line> lines;
        for (const LogCapture::Line &line : capture.lines())
            if (line.message.startsWith(QStringLiteral("[FLOW][AUTHDOMAIN]")))
                lines << line;
        QCOMPARE(lines.size(), 1);
        QString quoted;
        QDebug(&quoted) << result[0];
        QCOMPARE(lines[0].message, "[FLOW][AUTHDOMAIN] status=error msg=" + quoted.trimmed());
        QCOMPARE(lines[0].level, 3);
        QVERIFY2(lines[0].function.startsWith(function), lines[0].function.constData());
        QCOMPARE(lines[0].file, QByteArray("authdomainflow.cpp"));
        QCOMPARE(f.server.count(kToken), 0);
        QVERIFY(f.env.pointDomain.get().isEmpty());
        QVERIFY(!f.anyLocked());
    }

    // A token request that cannot reach the server is the API service's
    // offline sign-in: the display works on and keeps checking.
    void unreachableServerOnTheTokenPathSignsInOffline()
    {
        SignIn f;
        f.env.pointDomain.set(QStringLiteral("point1"));
        f.server.setDown(true);

        QCOMPARE(f.run("point1"), QStringList{"<false>"});
        QVERIFY(!f.env.isOnline.get());
        QVERIFY(f.apiService.isCheckingOnline());
        QCOMPARE(f.storedDomain(), QStringLiteral("point1"));
        QVERIFY(f.allLocked());
    }
};

// The display's own flows are found by key and are never run for another
// terminal.
class TestDisplayFlowKeys : public QObject
{
    Q_OBJECT
private slots:
    void registeredAndLocalOnly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("domain sign-in") << "auth_domain";
        QTest::newRow("data removal") << "remove_db";
    }
    void registeredAndLocalOnly()
    {
        QFETCH(QString, key);
        AppEnv env;
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, AppServices(), {}));
        if (key == QLatin1String("auth_domain")) {
            QVERIFY(dynamic_cast<AuthDomainFlow *>(flow.get()));
            QCOMPARE(flow->name(), QStringLiteral("auth_domain_flow"));
        } else {
            QVERIFY(dynamic_cast<RemoveDbFlow *>(flow.get()));
            QCOMPARE(flow->name(), QStringLiteral("remove_db_flow"));
        }
        QVERIFY(!AppCore::remoteFlowAllowList().contains(key));
    }
};

VX4_REGISTER_TEST(TestParseDomain)
VX4_REGISTER_TEST(TestAuthDomainFlow)
VX4_REGISTER_TEST(TestDisplayFlowKeys)

#include "tst_authdomainflow.moc"
