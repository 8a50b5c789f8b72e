#include "../shiftflowfixture.h"
#include "testrunner.h"

#include <QSignalSpy>

namespace {
const QString kOpenPersonal = QStringLiteral("open_personal_shift");
const QString kGeneralUuid = QStringLiteral("g-open");
const QString kPersonalUuid = QStringLiteral("33333333-3333-4333-8333-333333333333");

// An open general shift held by the environment, user 5 signed in.
struct PersonalShiftPoint : ShiftFlowFixture
{
    PersonalShiftPoint()
    {
        addShift(kGeneralUuid, Shift::GENERAL, 1, 1000);
        env.generalShift.set(heldShift(kGeneralUuid, Shift::GENERAL, 1000));
        User current;
        current.id = 5;
        env.currentUser.set(current);
    }
};
}

// Opening a personal shift: the gate on the current shifts, numbering per
// user, and the shift stored, journalled and made current together.
class TestOpenPersonalShiftFlow : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<bool>("generalOpen");
        QTest::addColumn<bool>("personalOpen");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no open general shift") << false << false << "Общая смена еще не открыта";
        QTest::newRow("a closed general shift") << false << true << "Общая смена еще не открыта";
        QTest::newRow("a personal shift is open already")
            << true << true << "Личная смена уже открыта";
    }
    void refusals()
    {
        QFETCH(bool, generalOpen);
        QFETCH(bool, personalOpen);
        QFETCH(QString, reason);
        PersonalShiftPoint point;
        if (!generalOpen)
            point.env.generalShift.set(
                ShiftFlowFixture::heldShift(kGeneralUuid, Shift::GENERAL, 1000, 1100));
        if (personalOpen)
            point.env.personalShift.set(
                ShiftFlowFixture::heldShift("p-held", Shift::PERSONAL, 1000));

        // Also for another user than the one whose shift is open.
        QCOMPARE(point.texts(kOpenPersonal, {{"user_id", 6}}),
                 (QStringList{"Невозможно открыть личную смену!", reason}));
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE type = 'personal'"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
    }

    // A shift already stored, open or closed, general or personal, is
    // never overwritten by a new one of the same uuid.
    void aStoredShiftsUuidIsRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("closedAt");
        QTest::newRow("a closed personal shift") << Shift::PERSONAL << qint64(1100);
        QTest::newRow("an open personal shift of another user") << Shift::PERSONAL << qint64(0);
        QTest::newRow("a general shift") << Shift::GENERAL << qint64(900);
    }
    void aStoredShiftsUuidIsRefused()
    {
        QFETCH(QString, type);
        QFETCH(qint64, closedAt);
        PersonalShiftPoint point;
        QVERIFY(point.addShift(kPersonalUuid, type, 4, 800, closedAt, 9));

        QCOMPARE(point.texts(kOpenPersonal, {{"uuid", kPersonalUuid}}),
                 (QStringList{"Невозможно открыть личную смену!", "Смена уже существует"}));
        const Shift stored = point.shift(kPersonalUuid);
        QCOMPARE(stored.type, type);
        QCOMPARE(stored.user_id, 9);
        QCOMPARE(stored.closed_at, closedAt);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QVERIFY(point.env.personalShift.get().uuid.isEmpty());
    }

    void numbering_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<QJsonValue>("number");
        QTest::addColumn<int>("expected");
        QTest::newRow("follows the user's latest, also from an earlier general shift")
            << 5 << QJsonValue() << 4;
        QTest::newRow("a user without personal shifts starts at 1") << 6 << QJsonValue() << 1;
        QTest::newRow("the caller's number wins") << 5 << QJsonValue(9) << 9;
    }
    void numbering()
    {
        QFETCH(int, userId);
        QFETCH(QJsonValue, number);
        QFETCH(int, expected);
        PersonalShiftPoint point;
        // User 5: number 10 created earlier, number 3 latest (another general shift).
        QVERIFY(point.addShift("p-5a", Shift::PERSONAL, 10, 100, 150, 5, "g-old"));
        QVERIFY(point.addShift("p-5b", Shift::PERSONAL, 3, 200, 250, 5, "g-old"));
        QVERIFY(point.addShift("p-7", Shift::PERSONAL, 20, 300, 350, 7, "g-old"));
        QJsonObject args{{"user_id", userId}, {"uuid", kPersonalUuid}};
        if (!number.isNull())
            args.insert("number", number);

        QCOMPARE(point.texts(kOpenPersonal, args), QStringList{"<false>"});
        QCOMPARE(point.shift(kPersonalUuid).number, expected);
    }

    // Without arguments: the current user's shift under the current general
    // shift, stored, journalled and made current; the general shift stays.
    void opensForTheCurrentUser()
    {
        PersonalShiftPoint point;
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);

        QCOMPARE(point.texts(kOpenPersonal, {{"uuid", kPersonalUuid}, {"open_date", 1700000100}}),
                 QStringList{"<false>"});

        const Shift stored = point.shift(kPersonalUuid);
        QCOMPARE(stored.user_id, 5);
        QCOMPARE(stored.created_by, 5);
        QCOMPARE(stored.parent_uuid, kGeneralUuid);
        QCOMPARE(stored.type, Shift::PERSONAL);
        QCOMPARE(stored.created_at, 1700000100);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NULL AND "
                             "type = 'personal'"),
                 1);
        const QJsonObject expected{
            {"parent_uuid", kGeneralUuid}, {"type", "personal"}, {"number", 1},
            {"user_id", 5}, {"created_by", 5}, {"created_at", 1700000100},
            {"updated_at", 1700000100}, {"closed_at", QJsonValue::Null},
            {"uuid", kPersonalUuid}};
        QCOMPARE(point.journalBody(kPersonalUuid), expected);

        QCOMPARE(point.env.personalShift.get().uuid, kPersonalUuid);
        QCOMPARE(point.env.generalShift.get().uuid, kGeneralUuid);
        QCOMPARE(point.env.shiftModel.getByUuid(kPersonalUuid).number, 1);
        QVERIFY(ShiftFlowFixture::announced(tables, TableSet({"shift"})));
    }

    void failedJournalLeavesNoShift()
    {
        PersonalShiftPoint point;
        QVERIFY(point.breakInserts("sync"));
        const QStringList result = point.texts(kOpenPersonal, {{"uuid", kPersonalUuid}});
        QCOMPARE(result.size(), 2);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE type = 'personal'"), 0);
        QVERIFY(point.env.personalShift.get().uuid.isEmpty());
        QCOMPARE(point.env.shiftModel.rowCount(), 0);
    }
};

VX4_REGISTER_TEST(TestOpenPersonalShiftFlow)
#include "tst_openpersonalshiftflow.moc"
