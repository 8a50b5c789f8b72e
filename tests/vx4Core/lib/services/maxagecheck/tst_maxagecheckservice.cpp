#include "allocationmeter.h"
#include "appcore/appenv.h"
#include "fakeserver.h"
#include "logcapture.h"
#include "logic/maxlogslogic.h"
#include "pointdbfixture.h"
#include "pushrecorder.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "testrunner.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QString kPath = QStringLiteral("/max/v1/verification");

// The stand-in of the age-verification service: it answers by the token in
// "Authorization".
FakeResponse maxAnswer(const FakeRequest &request)
{
    // Answers carry ids of their own, so a token in a log line is the
    // service's doing, never an echo of the answer.
    static const QHash<QByteArray, QString> ids = {
        {"tok-ok", "1"}, {"tok-ok-2", "2"}, {"tok-401", "401"}, {"tok-401b", "401b"}};
    const QByteArray token = request.header("Authorization");
    const QString id = ids.value(token, QStringLiteral("none"));
    if (token.startsWith("tok-ok")) {
        return FakeResponse::json(QJsonObject{
            {"data", QJsonObject{{"verification_details",
                                  QJsonObject{{"raw_data", QJsonObject{{"sign", "SIG-" + id}}}}}}},
            {"metadata", QJsonObject{{"request_id", "req-" + id}}}});
    }
    if (token == "tok-html")
        return FakeResponse::raw(200, "<html>Service page</html>", "text/html");
    const QString details = token == "tok-401" ? QStringLiteral("token revoked")
                                               : QStringLiteral("session \"expired\"");
    return FakeResponse::json(QJsonObject{{"error", QJsonObject{{"details", details}}},
                                          {"metadata", QJsonObject{{"request_id", "req-" + id}}}},
                              401);
}

// A point with two legal entities, a current order and a signed-in user,
// and the stand-in on loopback.
struct AgePoint
{
    PointDbFixture db{PointDbFixture::Migrated};
    FakeServer server;
    AppEnv env;
    PushRecorder pushes; // outlives the service
    MaxAgeCheckService service{&env};

    AgePoint()
    {
        server.route("GET", kPath, maxAnswer);
        pushes.watch(&service);
    }

    bool seed()
    {
        if (!db.exec("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-a', 'ООО Альфа'), (2, 'le-b', 'ИП Бета %2')"))
            return false;
        QFuture<void> loaded = env.legalEntityModel.update();
        QDeadlineTimer deadline(5000);
        while (!loaded.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Order order;
        order.uuid = QStringLiteral("o-1");
        order.updated_at = 1;
        env.selectedOrder.set(order);
        User user;
        user.id = 7;
        user.updated_at = 1;
        env.currentUser.set(user);
        return loaded.isFinished() && env.legalEntityModel.rowCount() == 2;
    }

    QString url(const QString &tail = QStringLiteral("?stale=1")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2%3").arg(server.port()).arg(kPath, tail);
    }

    // Entities by uuid: {token, active}.
    void configure(const QString &url, std::initializer_list<std::tuple<const char *, const char *, bool>> entities)
    {
        QJsonObject json{{"url", url}};
        QJsonObject legal;
        for (const auto &[uuid, token, active] : entities)
            legal.insert(QLatin1String(uuid), QJsonObject{{"is_active", active}, {"token", token}});
        json.insert("legal_entities", legal);
        env.maxConfig.set(MaxConfig(json));
    }

    MaxLog check(const QByteArray &code)
    {
        QFuture<MaxLog> result = service.check(code);
        QDeadlineTimer deadline(15000);
        while (!result.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.isFinished() ? result.result() : MaxLog();
    }

    QList<PushRecorder::Push> pushed() const { return pushes.all(); }
    int rows(const QString &table) const { return db.scalar("SELECT COUNT(*) FROM " + table).toInt(); }
};
}

class TestMaxAgeCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { MaxAgeCheckService::setAcceptLoopbackHttp(true); }
    void cleanupTestCase() { MaxAgeCheckService::setAcceptLoopbackHttp(false); }

    void aRefusalThenAConfirmation()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-401", true}, {"le-b", "tok-ok", true}, {"le-c", "tok-off", false}});
        LogCapture log;
        const MaxLog result = point.check("sess-1");

        QCOMPARE(point.server.count(kPath), 2);
        const QList<PushRecorder::Push> pushes = point.pushed();
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.at(0).type, 3);
        QCOMPARE(pushes.at(0).text, QStringLiteral("Не удалась проверить MAX ID у юр.лица: ООО Альфа. Ошибка: token revoked"));
        QVERIFY(pushes.at(0).force);

        QVERIFY(result.is_adult);
        QVERIFY(result.response_is_ok);
        QCOMPARE(result.sign, QStringLiteral("SIG-1"));
        QCOMPARE(result.request_id, QStringLiteral("req-1"));
        QCOMPARE(result.order_uuid, QStringLiteral("o-1"));
        QCOMPARE(result.session_id, QStringLiteral("sess-1"));

        QCOMPARE(point.rows("max_logs"), 1);
        QSqlQuery stored(point.db.db());
        QVERIFY(stored.exec("SELECT uuid, is_adult, response_is_ok, sign, request_id, order_uuid, response_body FROM max_logs"));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toString(), result.uuid);
        QCOMPARE(stored.value(1).toInt(), 1);
        QCOMPARE(stored.value(2).toInt(), 1);
        QCOMPARE(stored.value(3).toString(), QStringLiteral("SIG-1"));
        QCOMPARE(stored.value(4).toString(), QStringLiteral("req-1"));
        QCOMPARE(stored.value(5).toString(), QStringLiteral("o-1"));
        QVERIFY(QJsonDocument::fromJson(stored.value(6).toString().toUtf8()).isObject());

        // One journal row for the server (written without being awaited).
        QTRY_COMPARE(point.rows("sync WHERE name = 'max_logs'"), 1);
        QSqlQuery journal(point.db.db());
        QVERIFY(journal.exec("SELECT entity_uuid, updated_by, is_sync, body FROM sync WHERE name = 'max_logs'"));
        QVERIFY(journal.next());
        QCOMPARE(journal.value(0).toString(), result.uuid);
        QCOMPARE(journal.value(1).toInt(), 7);
        QCOMPARE(journal.value(2).toInt(), 0);
        QCOMPARE(QJsonDocument::fromJson(journal.value(3).toString().toUtf8()).object().value("sign").toString(),
                 QStringLiteral("SIG-1"));

        // The confirmed check reads back for its order.
        const QList<MaxLog> confirmed = MaxLogsLogic().orderMaxLogs(QStringLiteral("o-1")).result();
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed.at(0).uuid, result.uuid);

        // Tokens never reach the log.
        for (const QString &line : log.messages()) {
            QVERIFY2(!line.contains("tok-401") && !line.contains("tok-ok"), qPrintable(line));
        }
    }

    // An answer just under the size limit is read as it arrives (on the GUI
    // thread, in slices, into one block of its size) and parsed on the
    // check's own worker: beside that block the GUI thread allocates far
    // less than the answer's size while the check runs, where parsing it
    // there builds a document of about its size. Of its body
    // only the first 64 KiB are stored, with a note that it was cut. The
    // stand-in serves from a thread of its own.
    void aHugeAnswerLeavesTheGuiThreadFreeAndIsStoredCut()
    {
        QVERIFY(AllocationMeter::active());
        AgePoint point;
        QVERIFY(point.seed());
        const QByteArray head = "{\"data\":{\"verification_details\":{\"raw_data\":{\"sign\":"
                                "\"SIG-big\"}}},\"metadata\":{\"request_id\":\"req-big\"},\"pad\":\"";
        const QByteArray body = head + QByteArray(60 * 1024 * 1024, 'p') + "\"}";
        ThreadedFakeServer standIn;
        FakeServer *server = standIn.server();
        server->route("GET", kPath, [body](const FakeRequest &) { return FakeResponse::raw(200, body); });
        const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(kPath);
        standIn.start();
        point.configure(url, {{"le-a", "tok-ok", true}});

        AllocationMeter gui;
        gui.start();
        QFuture<MaxLog> check = point.service.check("sess-big");
        QDeadlineTimer deadline(60000);
        while (!check.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const quint64 allocated = gui.allocatedBytes();
        const quint64 largest = gui.largestBlock();
        QVERIFY(check.isFinished());
        const MaxLog result = check.result();
        qInfo() << "body bytes" << body.size() << "GUI thread allocated" << allocated << "largest block" << largest;
        QVERIFY2(largest < quint64(body.size()) + 1024 * 1024,
                 qPrintable(QStringLiteral("a block of %1 bytes for a body of %2").arg(largest).arg(body.size())));
        QVERIFY2(allocated - largest < quint64(body.size() / 4),
                 qPrintable(QStringLiteral("the GUI thread allocated %1 bytes beside a block of %2 for a body of %3")
                                .arg(allocated)
                                .arg(largest)
                                .arg(body.size())));

        QVERIFY(result.is_adult);
        QCOMPARE(result.sign, QStringLiteral("SIG-big"));
        QCOMPARE(result.request_id, QStringLiteral("req-big"));
        const QString stored = point.db.scalar("SELECT response_body FROM max_logs").toString();
        const QString kept = QString::fromUtf8(body.left(MaxAgeCheckService::maxStoredBodyBytes));
        QCOMPARE(stored, kept + QStringLiteral("\n[cut: 65536 of %1 bytes kept]").arg(body.size()));
    }

    // A cut never splits a character: it ends before a multi-byte one that
    // would cross the limit.
    void aCutBodyKeepsWholeCharacters()
    {
        const qsizetype limit = MaxAgeCheckService::maxStoredBodyBytes;
        const QByteArray body = QByteArray(limit - 1, 'a') + QStringLiteral("ж").toUtf8() + "tail";
        QCOMPARE(MaxAgeCheckService::storedResponseBody(body),
                 QString(limit - 1, 'a') + QStringLiteral("\n[cut: %1 of %2 bytes kept]").arg(limit - 1).arg(body.size()));
        QCOMPARE(MaxAgeCheckService::storedResponseBody("{\"ok\":true}"), QStringLiteral("{\"ok\":true}"));
    }

    void theExactRequest()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-b", "tok-ok", true}});
        const QByteArray code = QStringLiteral("a b&c=d+é/?").toUtf8();
        QVERIFY(point.check(code).is_adult);
        QCOMPARE(point.server.count(kPath), 1);
        const FakeRequest request = point.server.requests(kPath).at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        // The configured query is replaced; the code travels percent-encoded.
        QCOMPARE(request.url.query(QUrl::FullyEncoded),
                 QStringLiteral("session_id=a%20b%26c%3Dd%2B%C3%A9%2F%3F&verification_details=true"));
        QCOMPARE(request.query.queryItemValue("session_id", QUrl::FullyDecoded), QString::fromUtf8(code));
        QCOMPARE(request.header("Authorization"), QByteArray("tok-ok"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(request.body.isEmpty());
    }

    void everyEntityRefuses()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-401", true}, {"le-b", "tok-401b", true}});
        const MaxLog result = point.check("sess-2");
        QCOMPARE(point.server.count(kPath), 2);
        const QList<PushRecorder::Push> pushes = point.pushed();
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(pushes.at(0).text, QStringLiteral("Не удалась проверить MAX ID у юр.лица: ООО Альфа. Ошибка: token revoked"));
        // Filled in one pass: a "%2" in the entity's name stays as it is.
        QCOMPARE(pushes.at(1).text,
                 QStringLiteral("Не удалась проверить MAX ID у юр.лица: ИП Бета %2. Ошибка: session \"expired\""));
        QVERIFY(!result.is_adult);
        QVERIFY(!result.response_is_ok);
        QCOMPARE(result.sign, QString());
        QCOMPARE(result.request_id, QStringLiteral("req-401b"));
        QCOMPARE(point.rows("max_logs"), 1);
        QCOMPARE(point.db.scalar("SELECT is_adult FROM max_logs").toInt(), 0);
        QTRY_COMPARE(point.rows("sync WHERE name = 'max_logs'"), 1);
        QCOMPARE(MaxLogsLogic().orderMaxLogs(QStringLiteral("o-1")).result().size(), 0);
    }

    void anUnreadableAnswerDoesNotConfirm()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-html", true}});
        const MaxLog result = point.check("sess-3");
        QCOMPARE(point.server.count(kPath), 1);
        const QList<PushRecorder::Push> pushes = point.pushed();
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.at(0).type, 3);
        QCOMPARE(pushes.at(0).text, QStringLiteral("Не удалась проверить MAX ID у юр.лица: ООО Альфа. Ошибка: invalid answer"));
        QVERIFY(!result.is_adult);
        QVERIFY(!result.response_is_ok);
        QCOMPARE(result.response_body, QStringLiteral("<html>Service page</html>"));
        QCOMPARE(point.db.scalar("SELECT is_adult FROM max_logs").toInt(), 0);
    }

    void nothingIsAskedWithoutAnActiveToken()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-ok", false}, {"le-b", "tok-ok-2", false}});
        const MaxLog result = point.check("sess-4");
        QCOMPARE(result.uuid, QString());
        QCOMPARE(point.server.count(kPath), 0);
        const QList<PushRecorder::Push> pushes = point.pushed();
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.at(0).type, 1);
        QCOMPARE(pushes.at(0).text, QStringLiteral("Не задан ни один токен интеграции с MAX ID"));
        QCOMPARE(point.rows("max_logs"), 0);
    }

    void onlySecureAddressesAreAsked_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http to another host") << "http://max.example/v1/verification";
        QTest::newRow("another scheme on loopback") << "ftp://127.0.0.1/v1/verification";
        QTest::newRow("no address") << "";
    }
    void onlySecureAddressesAreAsked()
    {
        QFETCH(QString, url);
        AgePoint point;
        QVERIFY(point.seed());
        point.server.installAsProxy(); // a request that went out would be seen here
        point.configure(url, {{"le-a", "tok-ok", true}});
        const MaxLog result = point.check("sess-5");
        QCOMPARE(result.uuid, QString());
        QCOMPARE(point.server.requests().size(), 0);
        const QList<PushRecorder::Push> pushes = point.pushed();
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.at(0).type, 1);
        QCOMPARE(point.rows("max_logs"), 0);
    }

    // A redirect to another server would hand it the token.
    void aRedirectToAnotherOriginIsNotFollowed()
    {
        AgePoint point;
        QVERIFY(point.seed());
        FakeServer elsewhere;
        elsewhere.route("*", "*", maxAnswer);
        const QByteArray target = QStringLiteral("http://127.0.0.1:%1%2").arg(elsewhere.port()).arg(kPath).toUtf8();
        point.server.route("GET", kPath, [target](const FakeRequest &) {
            return FakeResponse::raw(307, QByteArray()).withHeader("Location", target);
        });
        point.configure(point.url(), {{"le-a", "tok-ok", true}});
        const MaxLog result = point.check("sess-r");
        QCOMPARE(point.server.count(kPath), 1);
        QTest::qWait(100);
        QCOMPARE(elsewhere.requests().size(), 0);
        QVERIFY(!result.is_adult);
    }

    void loopbackHttpNeedsTheTestSwitch()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-ok", true}});
        MaxAgeCheckService::setAcceptLoopbackHttp(false);
        const MaxLog result = point.check("sess-6");
        MaxAgeCheckService::setAcceptLoopbackHttp(true);
        QCOMPARE(result.uuid, QString());
        QCOMPARE(point.server.count(kPath), 0);
        QCOMPARE(point.pushed().size(), 1);
    }

    void withoutACurrentOrderNothingIsStored()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.env.selectedOrder.set(Order());
        point.configure(point.url(), {{"le-b", "tok-ok", true}});
        LogCapture log;
        const MaxLog result = point.check("sess-7");
        QCOMPARE(point.server.count(kPath), 1);
        QVERIFY(result.is_adult);
        QCOMPARE(result.order_uuid, QString());
        int warnings = 0;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith("[MAXAGECHECKSERVICE] op=check status=error msg=")) {
                ++warnings;
                QCOMPARE(line.level, 2);
            }
        }
        QCOMPARE(warnings, 1);
        QCOMPARE(point.rows("max_logs"), 0);
        QTest::qWait(50);
        QCOMPARE(point.rows("sync"), 0);
    }

    void aChangedConfigurationCountsAtOnce()
    {
        AgePoint point;
        QVERIFY(point.seed());
        point.configure(point.url(), {{"le-a", "tok-ok", false}});
        QCOMPARE(point.check("sess-8").uuid, QString());
        QCOMPARE(point.pushed().size(), 1);

        point.configure(point.url(), {{"le-a", "tok-ok", true}});
        QVERIFY(point.check("sess-8").is_adult);
        QCOMPARE(point.server.count(kPath), 1);
        QCOMPARE(point.server.requests(kPath).at(0).header("Authorization"), QByteArray("tok-ok"));

        // The token changes too, and the address is read for every request.
        point.configure(point.url(QString()), {{"le-a", "tok-ok-2", true}});
        QCOMPARE(point.check("sess-9").sign, QStringLiteral("SIG-2"));
        QCOMPARE(point.server.requests(kPath).at(1).header("Authorization"), QByteArray("tok-ok-2"));
    }

    void confirmedChecksOfAnOrder()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.exec("INSERT INTO max_logs (uuid, order_uuid, is_adult, created_at, updated_at) VALUES "
                        "('m1', 'o''1', 1, 1, 1), ('m2', 'o''1', 0, 1, 1), ('m3', 'o''2', 1, 1, 1), "
                        "('m4', 'x', 1, 1, 1)"));
        QFuture<QList<MaxLog>> read = MaxLogsLogic().orderMaxLogs(QStringLiteral("o'1"));
        QTRY_VERIFY(read.isFinished());
        const QList<MaxLog> rows = read.result();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).uuid, QStringLiteral("m1"));
        QCOMPARE(rows.at(0).order_uuid, QStringLiteral("o'1"));
        // A quote cannot widen the statement.
        QFuture<QList<MaxLog>> injected = MaxLogsLogic().orderMaxLogs(QStringLiteral("x' OR '1'='1"));
        QTRY_VERIFY(injected.isFinished());
        QCOMPARE(injected.result().size(), 0);
    }
};

VX4_REGISTER_TEST(TestMaxAgeCheck)
#include "tst_maxagecheckservice.moc"
