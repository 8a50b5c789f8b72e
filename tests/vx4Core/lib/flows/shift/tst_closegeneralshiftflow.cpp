#include "../shiftflowfixture.h"
#include "logcapture.h"
#include "seedrows.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {
const QString kCloseShift = QStringLiteral("close_shift");
const QString kGeneral = QStringLiteral("g-current");

// The main terminal with an open general shift (created 1000) held by the
// environment and user 7 (with a PIN) loaded.
struct CloseShiftPoint : ShiftFlowFixture
{
    CloseShiftPoint()
    {
        setMaster(true);
        addUser(7, QStringLiteral("1111"));
        loadUsers();
        addShift(kGeneral, Shift::GENERAL, 4, 1000);
        env.generalShift.set(heldShift(kGeneral, Shift::GENERAL, 1000));
    }
    QJsonObject args(const QJsonValue &cash = QJsonValue()) const
    {
        QJsonObject args{{"user_id", 7}, {"close_date", 5000}, {"comment", "вечер"}};
        if (!cash.isNull())
            args.insert("cash_balance_json", cash);
        return args;
    }
};
}

// Closing the general shift: the gate's refusals, the open personal shifts
// closed with it, the closing cash, and the environment moved on to the
// closed shifts after the commit.
class TestCloseGeneralShiftFlow : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expected");
        const QString cannot = QStringLiteral("Невозможно закрыть смену");
        QTest::newRow("not the main terminal")
            << "slave"
            << QStringList{cannot, "Закрывать смену можно только на главном терминале"};
        QTest::newRow("unpaid receipts and orders are listed")
            << "unpaid"
            << QStringList{cannot, "Не оплачены чеки в заказах: 5\nНе закрыты заказы: 6"};
        QTest::newRow("no current general shift")
            << "no-shift" << QStringList{cannot, "Общая смена еще не открыта"};
        QTest::newRow("the held shift is not stored")
            << "not-stored" << QStringList{cannot, "Общая смена еще не открыта"};
        QTest::newRow("a user without a PIN is not found")
            << "no-user" << QStringList{"Пользователь не найден", ""};
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, expected);
        CloseShiftPoint point;
        QJsonObject args = point.args(QJsonArray{QJsonObject{{"amount", 10}}});
        if (setup == "slave")
            point.setMaster(false);
        if (setup == "unpaid") {
            using SeedRows::values;
            QVERIFY(SeedRows::insert("order", values({{"uuid", "o-5"}, {"number", "5"},
                                                      {"shift_uuid", kGeneral}, {"is_paid", 0}})));
            QVERIFY(SeedRows::insert("order", values({{"uuid", "o-6"}, {"number", "6"},
                                                      {"shift_uuid", kGeneral}, {"is_paid", 0}})));
            QVERIFY(SeedRows::insert("receipt", values({{"uuid", "r-5"}, {"order_uuid", "o-5"},
                                                        {"shift_uuid", kGeneral},
                                                        {"is_paid", 0}})));
        }
        if (setup == "no-shift")
            point.env.generalShift.set(Shift());
        if (setup == "not-stored")
            point.env.generalShift.set(ShiftFlowFixture::heldShift("g-gone", Shift::GENERAL, 10));
        if (setup == "no-user") {
            point.addUser(8, QString());
            point.loadUsers();
            args.insert("user_id", 8);
        }

        QCOMPARE(point.texts(kCloseShift, args), expected);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift_amount"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
    }

    void closesShiftsAndRecordsCash()
    {
        CloseShiftPoint point;
        QVERIFY(point.addShift("p-open", Shift::PERSONAL, 1, 1100, 0, 7, kGeneral));
        QVERIFY(point.addShift("p-closed", Shift::PERSONAL, 2, 1200, 1300, 8, kGeneral));
        QVERIFY(point.addShift("p-other", Shift::PERSONAL, 3, 1200, 0, 9, "g-other"));
        point.env.personalShift.set(
            ShiftFlowFixture::heldShift("p-open", Shift::PERSONAL, 1100));
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QJsonArray cash{QJsonObject{{"amount", 700}, {"legal_entity_id", 1}}, "x",
                              QJsonObject{{"amount", -50}, {"legal_entity_id", 1}},
                              QJsonObject{{"legal_entity_id", 2}}};

        QCOMPARE(point.texts(kCloseShift, point.args(cash)), QStringList{"<false>"});

        const Shift general = point.shift(kGeneral);
        QCOMPARE(general.closed_at, 5000);
        QCOMPARE(general.updated_at, 5000);
        QCOMPARE(general.closed_amount, 650);
        QCOMPARE(general.closed_comment, QString("вечер"));
        QVERIFY(!general.is_fiscal);
        const Shift closedPersonal = point.shift("p-open");
        QCOMPARE(closedPersonal.closed_at, 5000);
        QCOMPARE(closedPersonal.updated_at, 1100); // only its closing time changes
        QCOMPARE(point.shift("p-closed").closed_at, 1300);
        QCOMPARE(point.shift("p-other").closed_at, 0);

        QCOMPARE(point.count("SELECT COUNT(*) FROM shift_amount WHERE type = 'closed' AND "
                             "shift_uuid = 'g-current'"),
                 3);
        QCOMPARE(point.count("SELECT SUM(amount) FROM shift_amount"), 650);
        QCOMPARE(point.journal().mid(0, 2), (QStringList{"shift p-open", "shift g-current"}));
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync WHERE name = 'shift_amount'"), 3);
        const QJsonObject personalBody = point.journalBody("p-open");
        QCOMPARE(personalBody.value("closed_at"), QJsonValue(5000));
        QVERIFY(!personalBody.contains("closed_amount"));

        QCOMPARE(point.env.generalShift.get().closed_at, 5000);
        QCOMPARE(point.env.personalShift.get().closed_at, 5000);
        QCOMPARE(point.env.personalShift.get().updated_at, 5000);
        QCOMPARE(point.env.shiftModel.getByUuid(kGeneral).closed_at, 5000);
        QVERIFY(ShiftFlowFixture::announced(tables, TableSet({"shift_amount"})));
    }

    // Without cash there are no amount rows; a personal shift held closed is
    // left as it is.
    void closesWithoutCash()
    {
        CloseShiftPoint point;
        point.env.personalShift.set(
            ShiftFlowFixture::heldShift("p-before", Shift::PERSONAL, 100, 200));
        QCOMPARE(point.texts(kCloseShift, point.args(QJsonValue("700"))), QStringList{"<false>"});
        QCOMPARE(point.shift(kGeneral).closed_amount, 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift_amount"), 0);
        QCOMPARE(point.journal(), QStringList{"shift g-current"});
        QCOMPARE(point.env.personalShift.get().closed_at, 200);
    }

    void failedAmountInsertClosesNothing()
    {
        CloseShiftPoint point;
        QVERIFY(point.addShift("p-open", Shift::PERSONAL, 1, 1100, 0, 7, kGeneral));
        QVERIFY(point.breakInserts("shift_amount"));
        LogCapture log;
        const QStringList result =
            point.texts(kCloseShift, point.args(QJsonArray{QJsonObject{{"amount", 1}}}));
        QCOMPARE(result.size(), 2);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NOT NULL"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QVERIFY(point.env.generalShift.get().isOpen());
        QCOMPARE(log.messages("[FLOW][CLOSEGENERALSHIFT] status=error msg=").size(), 1);
    }
};

VX4_REGISTER_TEST(TestCloseGeneralShiftFlow)
#include "tst_closegeneralshiftflow.moc"
