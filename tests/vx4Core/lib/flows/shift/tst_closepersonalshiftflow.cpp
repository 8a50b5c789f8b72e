#include "../shiftflowfixture.h"
#include "testrunner.h"

namespace {
const QString kClosePersonal = QStringLiteral("close_personal_shift");

// User 5's personal shift p-mine open and current under the open g-now;
// user 6's p-other open too.
struct ClosePersonalPoint : ShiftFlowFixture
{
    ClosePersonalPoint()
    {
        addShift("g-now", Shift::GENERAL, 1, 1000);
        addShift("p-mine", Shift::PERSONAL, 1, 1100, 0, 5, "g-now");
        addShift("p-other", Shift::PERSONAL, 1, 1200, 0, 6, "g-now");
        env.generalShift.set(heldShift("g-now", Shift::GENERAL, 1000));
        env.personalShift.set(heldShift("p-mine", Shift::PERSONAL, 1100));
    }
};
}

// Closing a personal shift: the current one by default, another one when
// named, and nothing that is not a stored personal shift.
class TestClosePersonalShiftFlow : public QObject
{
    Q_OBJECT

private slots:
    void closes_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("closed");
        QTest::newRow("the current shift by default") << QJsonObject{{"close_date", 4000}}
                                                      << "p-mine";
        QTest::newRow("another user's shift when named")
            << QJsonObject{{"close_date", 4000}, {"uuid", "p-other"}} << "p-other";
    }
    void closes()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, closed);
        ClosePersonalPoint point;

        QCOMPARE(point.texts(kClosePersonal, args), QStringList());

        const Shift shift = point.shift(closed);
        QCOMPARE(shift.closed_at, 4000);
        QCOMPARE(shift.updated_at, 4000);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL"), 1);
        QCOMPARE(point.journal(), QStringList{"shift " + closed});
        const QJsonObject body = point.journalBody(closed);
        QCOMPARE(body.value("closed_at"), QJsonValue(4000));
        QCOMPARE(body.value("updated_at"), QJsonValue(4000));
        QVERIFY(!body.contains("type"));
        QCOMPARE(point.env.personalShift.get().uuid, closed);
        QCOMPARE(point.env.personalShift.get().closed_at, 4000);
        QCOMPARE(point.env.generalShift.get().closed_at, 0);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("currentOpen");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no open personal shift current")
            << false << "p-mine" << "Личная смена еще не открыта";
        QTest::newRow("a uuid that names no shift") << true << "p-none" << "Смена не найдена";
        QTest::newRow("the general shift's uuid") << true << "g-now" << "Смена не найдена";
    }
    void refusals()
    {
        QFETCH(bool, currentOpen);
        QFETCH(QString, uuid);
        QFETCH(QString, reason);
        ClosePersonalPoint point;
        if (!currentOpen)
            point.env.personalShift.set(Shift());

        QCOMPARE(point.texts(kClosePersonal, {{"uuid", uuid}}),
                 (QStringList{"Невозможно закрыть личную смену!", reason}));
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift"), 3);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
    }
};

VX4_REGISTER_TEST(TestClosePersonalShiftFlow)
#include "tst_closepersonalshiftflow.moc"
