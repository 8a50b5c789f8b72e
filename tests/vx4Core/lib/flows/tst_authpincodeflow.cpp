#include "logcapture.h"
#include "shiftflowfixture.h"
#include "testrunner.h"

#include <QSignalSpy>

namespace {
const QString kAuthPin = QStringLiteral("auth_pin_code");

// Users 7 ("1234") and 8 ("12345"); general shifts g-old (created 100,
// closed) and g-new (created 200, closed); user 7's personal shifts under
// g-new: p-early (open) and p-late (closed, the latest); under g-old: p-old.
struct PinPoint : ShiftFlowFixture
{
    PinPoint()
    {
        addUser(7, QStringLiteral("1234"));
        addUser(8, QStringLiteral("12345"));
        loadUsers();
        addShift("g-old", Shift::GENERAL, 1, 100, 150);
        addShift("g-new", Shift::GENERAL, 2, 200, 250);
        addShift("p-early", Shift::PERSONAL, 1, 210, 0, 7, "g-new");
        addShift("p-late", Shift::PERSONAL, 2, 220, 240, 7, "g-new");
        addShift("p-old", Shift::PERSONAL, 3, 110, 0, 7, "g-old");
    }
};
}

// Signing in by PIN: the exact PIN only, and the user and the shifts set
// together, after both shift queries have answered.
class TestAuthPinCodeFlow : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheExactPin_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<int>("user");
        QTest::newRow("the exact PIN") << QJsonValue("12345") << 8;
        QTest::newRow("a prefix of a PIN") << QJsonValue("123") << 0;
        QTest::newRow("a PIN with a blank") << QJsonValue("1234 ") << 0;
        QTest::newRow("a number is no PIN") << QJsonValue(1234) << 0;
        QTest::newRow("an empty PIN") << QJsonValue("") << 0;
    }
    void matchesTheExactPin()
    {
        QFETCH(QJsonValue, code);
        QFETCH(int, user);
        PinPoint point;
        User current;
        current.id = 3;
        point.env.currentUser.set(current);
        const Shift held = ShiftFlowFixture::heldShift("g-held", Shift::GENERAL, 50);
        point.env.generalShift.set(held);
        QSignalSpy userChanged(&point.env.currentUser, &PrivateEnvVariable::changed);
        QSignalSpy generalChanged(&point.env.generalShift, &PrivateEnvVariable::changed);

        const QStringList result = point.texts(kAuthPin, {{"code", code}});

        QCOMPARE(result, QStringList{user ? "<false>" : "<true>"});
        QCOMPARE(point.env.currentUser.get().id, user ? user : 3);
        QCOMPARE(userChanged.size(), user ? 1 : 0);
        QCOMPARE(generalChanged.size(), 0);
        QCOMPARE(point.env.generalShift.get().uuid, QString("g-held"));
    }

    void restoresTheShifts_data()
    {
        QTest::addColumn<QString>("heldGeneral");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("personal");
        QTest::newRow("none held: the latest general shift, closed or not")
            << "" << "g-new" << "p-late";
        QTest::newRow("a held closed shift stays and is searched")
            << "g-old" << "g-old" << "p-old";
        QTest::newRow("no personal shift under the held one empties it")
            << "g-elsewhere" << "g-elsewhere" << "";
    }
    void restoresTheShifts()
    {
        QFETCH(QString, heldGeneral);
        QFETCH(QString, general);
        QFETCH(QString, personal);
        PinPoint point;
        if (!heldGeneral.isEmpty())
            point.env.generalShift.set(
                ShiftFlowFixture::heldShift(heldGeneral, Shift::GENERAL, 100, 150));
        point.env.personalShift.set(
            ShiftFlowFixture::heldShift("p-someone", Shift::PERSONAL, 120));

        QCOMPARE(point.texts(kAuthPin, {{"code", "1234"}}), QStringList{"<false>"});

        QCOMPARE(point.env.currentUser.get().id, 7);
        QCOMPARE(point.env.generalShift.get().uuid, general);
        QCOMPARE(point.env.personalShift.get().uuid, personal);
    }

    void noShiftAnywhere()
    {
        PinPoint point;
        QVERIFY(point.db.exec("DELETE FROM shift"));
        QCOMPARE(point.texts(kAuthPin, {{"code", "1234"}}), QStringList{"<false>"});
        QVERIFY(point.env.generalShift.get().uuid.isEmpty());
        QVERIFY(point.env.personalShift.get().uuid.isEmpty());
    }

    // Signing in writes nothing, so it does not wait behind a writer.
    void signsInWhileAnotherConnectionWrites()
    {
        PinPoint point;
        QVERIFY(point.db.exec("BEGIN IMMEDIATE"));
        QVERIFY(point.db.exec("INSERT INTO config (key, value, updated_at) VALUES ('probe', '1', 1)"));

        const QStringList result = point.texts(kAuthPin, {{"code", "1234"}});
        QVERIFY(point.db.exec("ROLLBACK"));

        QCOMPARE(result, QStringList{"<false>"});
        QCOMPARE(point.env.currentUser.get().id, 7);
        QCOMPARE(point.env.generalShift.get().uuid, QString("g-new"));
    }

    // A failing shift query is reported and changes nothing, not even the
    // user; no line carries the PIN.
    void failedQueryChangesNothing()
    {
        PinPoint point;
        QVERIFY(point.db.exec("DROP TABLE shift"));
        LogCapture log;

        const QStringList result = point.texts(kAuthPin, {{"code", "1234"}});

        QCOMPARE(result.size(), 2);
        QVERIFY(!result.at(0).isEmpty());
        QCOMPARE(point.env.currentUser.get().id, 0);
        QVERIFY(point.env.generalShift.get().uuid.isEmpty());
        for (const QString &line : log.messages())
            QVERIFY2(!line.contains("1234"), qPrintable(line));
    }
};

VX4_REGISTER_TEST(TestAuthPinCodeFlow)
#include "tst_authpincodeflow.moc"
