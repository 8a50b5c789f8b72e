#include "../shiftflowfixture.h"
#include "logcapture.h"
#include "models/syncmodel.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {
const QString kOpenShift = QStringLiteral("open_shift");

QJsonObject openShiftArgs(std::initializer_list<QPair<QString, QJsonValue>> extra = {})
{
    QJsonObject args{{QStringLiteral("user_id"), 7}};
    for (const auto &[key, value] : extra)
        args.insert(key, value);
    return args;
}

// A point whose main terminal has user 7 (with a PIN) and user 8 (without).
struct OpenShiftPoint : ShiftFlowFixture
{
    OpenShiftPoint()
    {
        setMaster(true);
        addUser(7, QStringLiteral("1111"));
        addUser(8, QString());
        loadUsers();
        User current;
        current.id = 3;
        env.currentUser.set(current);
    }
    QString onlyGeneralUuid() const
    {
        return db.scalar(QStringLiteral("SELECT uuid FROM shift WHERE type = 'general' "
                                        "ORDER BY created_at DESC LIMIT 1"))
            .toString();
    }
};
}

// Opening the point's general shift: the gate, the user, the number, the
// cash amounts and the journal, all in one transaction, and the environment
// moved on only after the commit.
class TestOpenGeneralShiftFlow : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<int>("userId");
        QTest::addColumn<QStringList>("expected");
        const QString cannot = QStringLiteral("Невозможно открыть смену!");
        QTest::newRow("the main-terminal refusal comes first")
            << false << true << 7
            << QStringList{cannot, QStringLiteral("Открывать смену можно только на главном терминале")};
        QTest::newRow("an open general shift is refused")
            << true << true << 7 << QStringList{cannot, QStringLiteral("Общая смена уже открыта")};
        QTest::newRow("an unknown user is refused")
            << true << false << 99 << QStringList{QStringLiteral("Пользователь не найден!"), ""};
        QTest::newRow("a user without a PIN is refused")
            << true << false << 8 << QStringList{QStringLiteral("Пользователь не найден!"), ""};
        QTest::newRow("no user given and none signed in")
            << true << false << 0 << QStringList{QStringLiteral("Пользователь не найден!"), ""};
    }
    void refusals()
    {
        QFETCH(bool, master);
        QFETCH(bool, shiftOpen);
        QFETCH(int, userId);
        QFETCH(QStringList, expected);
        OpenShiftPoint point;
        point.setMaster(master);
        if (shiftOpen)
            point.env.generalShift.set(ShiftFlowFixture::heldShift("g-held", Shift::GENERAL, 100));
        point.env.currentUser.set(User());
        QJsonObject args = openShiftArgs();
        if (userId == 0)
            args.remove(QStringLiteral("user_id"));
        else
            args.insert(QStringLiteral("user_id"), userId);

        QCOMPARE(point.texts(kOpenShift, args), expected);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QCOMPARE(point.env.generalShift.get().uuid, shiftOpen ? QString("g-held") : QString());
    }

    // A shift already stored, whatever its kind or state, is never
    // overwritten by a new one of the same uuid.
    void aStoredShiftsUuidIsRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("closedAt");
        QTest::newRow("a closed general shift") << Shift::GENERAL << qint64(200);
        QTest::newRow("an open general shift of another terminal") << Shift::GENERAL << qint64(0);
        QTest::newRow("a personal shift") << Shift::PERSONAL << qint64(0);
    }
    void aStoredShiftsUuidIsRefused()
    {
        QFETCH(QString, type);
        QFETCH(qint64, closedAt);
        const QString uuid = QStringLiteral("44444444-4444-4444-8444-444444444444");
        OpenShiftPoint point;
        QVERIFY(point.addShift(uuid, type, 4, 100, closedAt, 8));

        QCOMPARE(point.texts(kOpenShift, openShiftArgs({{"uuid", uuid}})),
                 (QStringList{"Невозможно открыть смену!", "Смена уже существует"}));
        const Shift stored = point.shift(uuid);
        QCOMPARE(stored.type, type);
        QCOMPARE(stored.user_id, 8);
        QCOMPARE(stored.closed_at, closedAt);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift"), 1);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QVERIFY(point.env.generalShift.get().uuid.isEmpty());
    }

    void numbering_data()
    {
        QTest::addColumn<QStringList>("generals"); // number|created_at
        QTest::addColumn<QJsonValue>("number");
        QTest::addColumn<int>("expected");
        QTest::newRow("the first general shift is 1") << QStringList() << QJsonValue() << 1;
        QTest::newRow("follows the latest created, not the highest")
            << QStringList{"9|100", "7|200"} << QJsonValue() << 8;
        QTest::newRow("personal shifts do not count")
            << QStringList{"3|100"} << QJsonValue() << 4;
        QTest::newRow("the caller's number wins") << QStringList{"7|200"} << QJsonValue(42) << 42;
        QTest::newRow("a number that is no integer is ignored")
            << QStringList{"7|200"} << QJsonValue(4.5) << 8;
    }
    void numbering()
    {
        QFETCH(QStringList, generals);
        QFETCH(QJsonValue, number);
        QFETCH(int, expected);
        OpenShiftPoint point;
        for (const QString &row : generals) {
            const QStringList parts = row.split('|');
            QVERIFY(point.addShift("g-" + parts[0], Shift::GENERAL, parts[0].toInt(),
                                   parts[1].toLongLong(), parts[1].toLongLong() + 10));
        }
        QVERIFY(point.addShift("p-old", Shift::PERSONAL, 50, 300, 0, 7, "g-x"));
        QJsonObject args = openShiftArgs({{"uuid", "11111111-1111-4111-8111-111111111111"}});
        if (!number.isUndefined() && !number.isNull())
            args.insert(QStringLiteral("number"), number);

        QCOMPARE(point.texts(kOpenShift, args), QStringList{"<false>"});
        QCOMPARE(point.shift("11111111-1111-4111-8111-111111111111").number, expected);
    }

    void cashAmounts_data()
    {
        QTest::addColumn<QJsonValue>("cash");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("rows"); // legal_entity_id|amount in rowid order
        QTest::newRow("entries that are no objects count for nothing")
            << QJsonValue(QJsonArray{QJsonObject{{"amount", 700}, {"legal_entity_id", 1}}, 7,
                                     QJsonObject{{"amount", 350}, {"legal_entity_id", 2}}})
            << 1050 << QStringList{"1|700", "2|350"};
        QTest::newRow("a fractional amount counts 0, a missing entity is NULL")
            << QJsonValue(QJsonArray{QJsonObject{{"amount", 100.5}, {"legal_entity_id", 1}},
                                     QJsonObject{{"amount", 20}}})
            << 20 << QStringList{"1|0", "|20"};
        QTest::newRow("no array: no amounts") << QJsonValue("700") << 0 << QStringList();
        QTest::newRow("absent: no amounts") << QJsonValue() << 0 << QStringList();
    }
    void cashAmounts()
    {
        QFETCH(QJsonValue, cash);
        QFETCH(int, total);
        QFETCH(QStringList, rows);
        OpenShiftPoint point;
        QJsonObject args = openShiftArgs();
        if (!cash.isNull())
            args.insert(QStringLiteral("cash_balance_json"), cash);

        QCOMPARE(point.texts(kOpenShift, args), QStringList{"<false>"});
        const QString uuid = point.onlyGeneralUuid();
        QCOMPARE(point.shift(uuid).created_amount, total);
        QCOMPARE(point.count("SELECT created_amount FROM shift"), total);
        QStringList stored;
        QSqlQuery query(point.db.db());
        query.exec("SELECT legal_entity_id, amount, type, shift_uuid FROM shift_amount ORDER BY rowid");
        while (query.next()) {
            stored << query.value(0).toString() + "|" + query.value(1).toString();
            QCOMPARE(query.value(2).toString(), QString("created"));
            QCOMPARE(query.value(3).toString(), uuid);
        }
        QCOMPARE(stored, rows);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync WHERE name = 'shift_amount'"),
                 int(rows.size()));
    }

    // The shift, its journal body and the environment after a success.
    void openedShiftAndJournal()
    {
        OpenShiftPoint point;
        point.env.personalShift.set(ShiftFlowFixture::heldShift("p-prev", Shift::PERSONAL, 10, 20));
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QString uuid = QStringLiteral("22222222-2222-4222-8222-222222222222");
        const QJsonObject args = openShiftArgs(
            {{"uuid", uuid},
             {"open_date", 1700000000},
             {"cash_balance_json", QJsonArray{QJsonObject{{"amount", 0}}}}});

        QCOMPARE(point.texts(kOpenShift, args), QStringList{"<false>"});

        const QJsonObject body = point.journalBody(uuid);
        const QJsonObject expected{
            {"parent_uuid", QJsonValue::Null}, {"type", "general"},
            {"created_comment", QJsonValue::Null}, {"created_amount", 0},
            {"number", 1}, {"user_id", 7}, {"is_fiscal", false}, {"created_by", 7},
            {"created_at", 1700000000}, {"updated_at", 1700000000},
            {"closed_at", QJsonValue::Null}, {"uuid", uuid}};
        QCOMPARE(body, expected);
        const QString amountUuid =
            point.db.scalar("SELECT uuid FROM shift_amount").toString();
        const QJsonObject amountBody = point.journalBody(amountUuid);
        QCOMPARE(amountBody.value("legal_entity_id"), QJsonValue(QJsonValue::Null));
        QCOMPARE(amountBody.value("amount"), QJsonValue(0));
        QCOMPARE(amountBody.value("type"), QJsonValue("created"));
        QCOMPARE(amountBody.value("shift_uuid"), QJsonValue(uuid));
        // The journal names the signed-in user, not the shift's.
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync WHERE updated_by = 3"), 2);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift WHERE closed_at IS NULL AND "
                             "parent_uuid IS NULL AND created_comment IS NULL"),
                 1);

        QCOMPARE(point.env.generalShift.get().uuid, uuid);
        QVERIFY(point.env.generalShift.get().isOpen());
        QVERIFY(point.env.personalShift.get().uuid.isEmpty());
        QCOMPARE(point.env.shiftModel.getByUuid(uuid).number, 1);
        QCOMPARE(point.env.syncModel->rowCount(), 2);
        QVERIFY(ShiftFlowFixture::announced(tables, TableSet({"shift", "shift_amount"})));
    }

    // A failed write takes the whole opening back: no shift without its
    // amounts or journal rows, and the environment stays as it was.
    void failedWriteLeavesNoShift_data()
    {
        QTest::addColumn<QString>("brokenTable");
        QTest::newRow("amount insert fails") << "shift_amount";
        QTest::newRow("journal write fails") << "sync";
        QTest::newRow("shift insert fails") << "shift";
    }
    void failedWriteLeavesNoShift()
    {
        QFETCH(QString, brokenTable);
        OpenShiftPoint point;
        QVERIFY(point.breakInserts(brokenTable));
        LogCapture log;
        const QJsonObject args = openShiftArgs(
            {{"cash_balance_json", QJsonArray{QJsonObject{{"amount", 5}, {"legal_entity_id", 1}}}}});

        const QStringList result = point.texts(kOpenShift, args);
        QCOMPARE(result.size(), 2);
        QVERIFY2(result.at(1).contains("disk says no"), qPrintable(result.join(" / ")));
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM shift_amount"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QVERIFY(point.env.generalShift.get().uuid.isEmpty());
        QCOMPARE(point.env.shiftModel.rowCount(), 0);
        QCOMPARE(point.env.syncModel->rowCount(), 0);
        QCOMPARE(log.messages("[FLOW][OPENGENERALSHIFT] status=error msg=").size(), 1);
    }
};

VX4_REGISTER_TEST(TestOpenGeneralShiftFlow)
#include "tst_opengeneralshiftflow.moc"
