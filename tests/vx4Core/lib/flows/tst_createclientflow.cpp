#include "flows/createclientflow.h"
#include "patience.h"
#include "seedrows.h"
#include "shiftflowfixture.h"
#include "testrunner.h"

#include <QDate>

namespace {
const QString kCreateClient = QStringLiteral("create_client");
const QString kStoredClient = QStringLiteral("c-stored");

struct ClientPoint : ShiftFlowFixture
{
    ClientPoint()
    {
        // Discount 4: welcome 100, birthday 50 within 3 days either way.
        SeedRows::insert("discount", SeedRows::values({{"id", 4}, {"welcome_bonus", 100},
                                                       {"birthday_bonus", 50},
                                                       {"birthday_before_days", 3},
                                                       {"birthday_after_days", 3}}));
    }
    bool addClient(const QString &uuid, const QString &phone, const QString &email,
                   const QString &card, int bonus = 0) const
    {
        return SeedRows::insert("client", SeedRows::values({{"uuid", uuid},
                                                            {"firstname", "Иван"},
                                                            {"lastname", "Петров"},
                                                            {"phone_number", phone},
                                                            {"email", email},
                                                            {"card_number", card},
                                                            {"comment", "постоянный"},
                                                            {"bonus_balance", bonus},
                                                            {"created_at", 10},
                                                            {"updated_at", 10}}));
    }
    QString newClientUuid() const
    {
        return db.scalar("SELECT uuid FROM client WHERE uuid <> 'c-stored' AND uuid <> "
                         "'c-other' ORDER BY rowid DESC LIMIT 1")
            .toString();
    }
    QVariant column(const QString &uuid, const QString &column) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("SELECT %1 FROM client WHERE uuid = ?").arg(column));
        query.addBindValue(uuid);
        return query.exec() && query.next() ? query.value(0) : QVariant();
    }
};
}

// Saving a client: the name split, the uniqueness rule, the bonuses of a new
// client, and an update that overwrites the personal data only.
class TestCreateClientFlow : public QObject
{
    Q_OBJECT

private slots:
    void splitsTheName_data()
    {
        QTest::addColumn<QString>("fullname");
        QTest::addColumn<QStringList>("names"); // last, first, patronymic
        QTest::newRow("three words among blanks and tabs")
            << "  Петров \t Иван   Сергеевич " << QStringList{"Петров", "Иван", "Сергеевич"};
        QTest::newRow("a fourth word is dropped")
            << "Петров Иван Сергеевич Младший" << QStringList{"Петров", "Иван", "Сергеевич"};
        QTest::newRow("two words") << "Петров Иван" << QStringList{"Петров", "Иван", ""};
        QTest::newRow("one word is the first name") << "Иван" << QStringList{"", "Иван", ""};
        QTest::newRow("an apostrophe is stored intact")
            << "O'Brien Anne" << QStringList{"O'Brien", "Anne", ""};
    }
    void splitsTheName()
    {
        QFETCH(QString, fullname);
        QFETCH(QStringList, names);
        ClientPoint point;
        QCOMPARE(point.texts(kCreateClient, {{"fullname", fullname}, {"phone", "+7900"}}),
                 QStringList());
        const QString uuid = point.newClientUuid();
        QCOMPARE((QStringList{point.column(uuid, "lastname").toString(),
                              point.column(uuid, "firstname").toString(),
                              point.column(uuid, "patronymic").toString()}),
                 names);
        const QJsonObject body = point.journalBody(uuid);
        QCOMPARE(body.value("lastname").toString(), names.at(0));
        QVERIFY(!body.contains("bonus_balance"));
        QCOMPARE(body.value("id"), QJsonValue(QJsonValue::Null));
    }

    void uniqueness_data()
    {
        QTest::addColumn<QJsonObject>("form");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a taken phone")
            << QJsonObject{{"fullname", "Сидоров Пётр"}, {"phone", "+7911"}}
            << "Данный номер телефона занят.\n";
        QTest::newRow("an e-mail in other letter case")
            << QJsonObject{{"fullname", "Сидоров Пётр"}, {"phone", "+7000"}, {"email", "IVAN@X.RU"}}
            << "Данный email занят.\n";
        QTest::newRow("phone and card of one client, phone first")
            << QJsonObject{{"fullname", "Сидоров Пётр"}, {"phone", "+7911"}, {"cardNumber", "C-1"}}
            << "Данный номер телефона занят.\nДанный номер карты занят.\n";
        QTest::newRow("the same name and birth date")
            << QJsonObject{{"fullname", "Петров Иван"}, {"phone", "+7000"}}
            << "Данный клиент зарегистрирован.\n";
    }
    void uniqueness()
    {
        QFETCH(QJsonObject, form);
        QFETCH(QString, lines);
        ClientPoint point;
        QVERIFY(point.addClient(kStoredClient, "+7911", "ivan@x.ru", "C-1"));

        QCOMPARE(point.texts(kCreateClient, form), (QStringList{"Невозможно создать", lines}));
        QCOMPARE(point.count("SELECT COUNT(*) FROM client"), 1);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
    }

    void emptyContactsDoNotClash()
    {
        ClientPoint point;
        QVERIFY(point.addClient(kStoredClient, "", "", ""));
        QCOMPARE(point.texts(kCreateClient, {{"fullname", "Сидоров Пётр"}}), QStringList());
        QCOMPARE(point.count("SELECT COUNT(*) FROM client"), 2);
    }

    // Judged on a fixed day: the window may not depend on when the test runs.
    void bonuses_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QJsonValue>("discountId");
        QTest::addColumn<QString>("bornDate");
        QTest::addColumn<QJsonValue>("bonus"); // in the journal body
        const QDate june(2026, 6, 10);
        QTest::newRow("birthday two days ago, in a past year")
            << june << QJsonValue(4) << "1990-06-08" << QJsonValue(150);
        QTest::newRow("birthday in three days") << june << QJsonValue(4) << "2001-06-13" << QJsonValue(150);
        QTest::newRow("birthday in four days: welcome only")
            << june << QJsonValue(4) << "2001-06-14" << QJsonValue(100);
        QTest::newRow("29 February four days ahead in a leap year: welcome only")
            << QDate(2028, 2, 25) << QJsonValue(4) << "2000-02-29" << QJsonValue(100);
        QTest::newRow("a date in another form: welcome only")
            << june << QJsonValue(4) << "10.06.1990" << QJsonValue(100);
        QTest::newRow("an unknown discount gives nothing")
            << june << QJsonValue(77) << "1990-06-10" << QJsonValue(0);
    }
    void bonuses()
    {
        QFETCH(QDate, today);
        QFETCH(QJsonValue, discountId);
        QFETCH(QString, bornDate);
        QFETCH(QJsonValue, bonus);
        ClientPoint point;
        CreateClientFlow flow(&point.env, point.services,
                              {{"fullname", "Сидоров Пётр"}, {"discountId", discountId},
                               {"bornDate", bornDate}});
        flow.setToday(today);
        const QFuture<QList<QJSValue>> result = flow.run();
        QVERIFY(QTest::qWaitFor([&] { return result.isFinished(); }, kEventPatienceMs));
        ClientPoint::settle();
        QCOMPARE(flowValueTexts(result.result()), QStringList());
        const QString uuid = point.newClientUuid();
        QCOMPARE(point.column(uuid, "bonus_balance").toInt(), bonus.toInt());
        QCOMPARE(point.column(uuid, "date_birth").toString(), bornDate);
        QCOMPARE(point.column(uuid, "discount_id").toInt(), discountId.toInt());
        QCOMPARE(point.journalBody(uuid).value("bonus_balance"), bonus);
    }

    void birthdayWindow_data()
    {
        QTest::addColumn<QDate>("born");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("the anniversary, years ago") << QDate(1980, 6, 10) << QDate(2026, 6, 10) << 0 << 0 << true;
        QTest::newRow("a day too early") << QDate(1980, 6, 13) << QDate(2026, 6, 10) << 3 << 2 << false;
        QTest::newRow("across the year end, before")
            << QDate(1990, 12, 30) << QDate(2027, 1, 2) << 3 << 0 << true;
        QTest::newRow("across the year end, after")
            << QDate(1990, 1, 2) << QDate(2026, 12, 30) << 0 << 3 << true;
        QTest::newRow("29 February is 28 February in other years")
            << QDate(1992, 2, 29) << QDate(2026, 2, 28) << 0 << 0 << true;
        QTest::newRow("29 February is not 1 March")
            << QDate(1992, 2, 29) << QDate(2026, 3, 1) << 0 << 0 << false;
        QTest::newRow("29 February in a leap year") << QDate(1992, 2, 29) << QDate(2028, 2, 29) << 0 << 0 << true;
        QTest::newRow("an invalid date") << QDate() << QDate(2026, 6, 10) << 400 << 400 << false;
    }
    void birthdayWindow()
    {
        QFETCH(QDate, born);
        QFETCH(QDate, today);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, inWindow);
        QCOMPARE(CreateClientFlow::isInBirthdayWindow(born, today, before, after), inWindow);
    }

    // An update overwrites the ten personal fields, clearing those the form
    // leaves out, and keeps the bonus balance; its own contacts do not clash.
    void updatesAStoredClient()
    {
        ClientPoint point;
        QVERIFY(point.addClient(kStoredClient, "+7911", "ivan@x.ru", "C-1", 250));

        QCOMPARE(point.texts(kCreateClient, {{"uuid", kStoredClient},
                                             {"fullname", "Петров Иван"},
                                             {"phone", "+7911"},
                                             {"cardNumber", "C-1"},
                                             {"discountId", 4}}),
                 QStringList());

        QCOMPARE(point.count("SELECT COUNT(*) FROM client"), 1);
        QCOMPARE(point.column(kStoredClient, "bonus_balance").toInt(), 250);
        QVERIFY(point.column(kStoredClient, "email").isNull());
        QVERIFY(point.column(kStoredClient, "comment").isNull());
        QCOMPARE(point.column(kStoredClient, "created_at").toInt(), 10);
        QVERIFY(point.column(kStoredClient, "updated_at").toLongLong() > 10);
        const QJsonObject body = point.journalBody(kStoredClient);
        QVERIFY(!body.contains("bonus_balance"));
        QCOMPARE(body.value("email"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("discount_id"), QJsonValue(4));
    }

    void unknownClientIsRefused()
    {
        ClientPoint point;
        QCOMPARE(point.texts(kCreateClient, {{"uuid", "c-none"}, {"fullname", "Петров Иван"}}),
                 (QStringList{"Невозможно создать", "Клиент не найден"}));
        QCOMPARE(point.count("SELECT COUNT(*) FROM client"), 0);
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
    }

    void failedJournalSavesNothing()
    {
        ClientPoint point;
        QVERIFY(point.breakInserts("sync"));
        QCOMPARE(point.run(kCreateClient, {{"fullname", "Петров Иван"}}).size(), 2);
        QCOMPARE(point.count("SELECT COUNT(*) FROM client"), 0);
    }
};

VX4_REGISTER_TEST(TestCreateClientFlow)
#include "tst_createclientflow.moc"
