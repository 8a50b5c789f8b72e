#include "repos/envrepo.h"
#include "patience.h"
#include "shiftflowfixture.h"
#include "testrunner.h"

#include <QElapsedTimer>

namespace {
const QString kInitUser = QStringLiteral("init_user_flow");

// Users 7 ("1234") and 8 ("5678") in user_general but not yet in the user
// model: the flow reloads it. g-now (open) with user 7's personal p-7.
struct InitPoint : ShiftFlowFixture
{
    InitPoint()
    {
        addUser(7, QStringLiteral("1234"));
        addUser(8, QStringLiteral("5678"));
        addShift("g-now", Shift::GENERAL, 1, 100);
        addShift("p-7", Shift::PERSONAL, 1, 110, 0, 7, "g-now");
    }
    QString storedConfig() const
    {
        return db.scalar("SELECT value FROM config WHERE key = 'waiter-config'").toString();
    }
};
}

// Setting up the terminal's user: by PIN (remembered in the stored waiter
// configuration) or from the waiter configuration, then the shifts.
class TestInitUserFlow : public QObject
{
    Q_OBJECT

private slots:
    void remembersTheUserOfAPin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("other keys are dropped")
            << R"({"host_ip":"127.0.0.1","port":4000,"user_id":2,"extra":true})"
            << R"({"host_ip":"127.0.0.1","ip_hosts":[],"port":4000,"user_id":8})";
        QTest::newRow("no stored value gives the defaults")
            << QString() << R"({"host_ip":"","ip_hosts":[],"port":3000,"user_id":8})";
        QTest::newRow("an unreadable value gives the defaults")
            << "not json" << R"({"host_ip":"","ip_hosts":[],"port":3000,"user_id":8})";
    }
    void remembersTheUserOfAPin()
    {
        QFETCH(QString, stored);
        QFETCH(QString, rewritten);
        InitPoint point;
        if (!stored.isNull())
            ENVRepo::insertENV("waiter-config", stored);

        QCOMPARE(point.texts(kInitUser, {{"code", "5678"}}), QStringList{"<false>"});

        // Remembering follows the sign-in.
        QTRY_COMPARE(point.storedConfig(), rewritten);
        QCOMPARE(point.env.currentUser.get().id, 8);
        QCOMPARE(point.env.generalShift.get().uuid, QString("g-now"));
        QVERIFY(point.env.personalShift.get().uuid.isEmpty());
    }

    void unknownPinChangesNothing()
    {
        InitPoint point;
        ENVRepo::insertENV("waiter-config", QStringLiteral(R"({"user_id":2})"));
        QCOMPARE(point.texts(kInitUser, {{"code", "0000"}}), QStringList{"<true>"});
        QCOMPARE(point.storedConfig(), QString(R"({"user_id":2})"));
        QCOMPARE(point.env.currentUser.get().id, 0);
        QVERIFY(point.env.generalShift.get().uuid.isEmpty());
        // The model was reloaded all the same.
        QCOMPARE(point.env.userModel.rowCount(), 2);
    }

    // Signing in only reads: it completes beside another connection's write
    // transaction. The remembered user is stored again only when it changes,
    // and then once the writer is done.
    void signsInWhileAnotherConnectionWrites_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("stored"); // the waiter configuration once the writer is done
        const QString remembered = R"({"extra":1,"user_id":8})";
        QTest::newRow("the waiter configuration's user")
            << QJsonObject{} << "<false>" << 7 << remembered;
        QTest::newRow("an unknown PIN") << QJsonObject{{"code", "0000"}} << "<true>" << 0 << remembered;
        QTest::newRow("the PIN of the remembered user")
            << QJsonObject{{"code", "5678"}} << "<false>" << 8 << remembered;
        QTest::newRow("the PIN of a user not remembered yet")
            << QJsonObject{{"code", "1234"}} << "<false>" << 7
            << R"({"host_ip":"","ip_hosts":[],"port":3000,"user_id":7})";
    }
    void signsInWhileAnotherConnectionWrites()
    {
        QFETCH(QJsonObject, args);
        QFETCH(int, user);
        InitPoint point;
        WaiterConfig config;
        config.user_id = 7;
        point.env.waiterConfig.set(config);
        ENVRepo::insertENV("waiter-config", QStringLiteral(R"({"extra":1,"user_id":8})"));
        QVERIFY(point.loadUsers());
        QVERIFY(point.db.exec("BEGIN IMMEDIATE"));
        QVERIFY(point.db.exec("INSERT INTO config (key, value, updated_at) VALUES ('probe', '1', 1)"));

        QElapsedTimer signingIn;
        signingIn.start();
        const QStringList result = point.texts(kInitUser, args);
        const qint64 elapsed = signingIn.elapsed();
        const int signedIn = point.env.currentUser.get().id;
        QVERIFY(point.db.exec("ROLLBACK"));

        QTEST(result.value(0), "result");
        QCOMPARE(signedIn, user);
        // Waiting for the writer would last the connection's busy timeout
        // (5 s) before anything could fail: signing in stays well under it.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QFETCH(QString, stored);
        QTRY_COMPARE_WITH_TIMEOUT(point.storedConfig(), stored, kEventPatienceMs);
    }

    void takesTheWaiterConfigurationsUser_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<int>("configUser");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("personal");
        QTest::newRow("no code") << QJsonValue() << 7 << 7 << "p-7";
        QTest::newRow("a code that is no text") << QJsonValue(5678) << 7 << 7 << "p-7";
        QTest::newRow("a user that is not loaded is the empty user")
            << QJsonValue() << 99 << 0 << "";
    }
    void takesTheWaiterConfigurationsUser()
    {
        QFETCH(QJsonValue, code);
        QFETCH(int, configUser);
        QFETCH(int, user);
        QFETCH(QString, personal);
        InitPoint point;
        WaiterConfig config(QJsonObject{{"host_ip", "127.0.0.1"}});
        config.user_id = configUser;
        point.env.waiterConfig.set(config);
        User previous;
        previous.id = 8;
        point.env.currentUser.set(previous);
        QJsonObject args;
        if (!code.isNull())
            args.insert("code", code);

        QCOMPARE(point.texts(kInitUser, args), QStringList{"<false>"});

        QCOMPARE(point.env.currentUser.get().id, user);
        QCOMPARE(point.env.personalShift.get().uuid, personal);
        // Nothing is remembered without a PIN.
        QCOMPARE(point.storedConfig(), QString());
    }
};

VX4_REGISTER_TEST(TestInitUserFlow)
#include "tst_initflow.moc"
