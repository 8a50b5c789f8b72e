#include "logic/clientlogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include <QtTest>

// Loyalty clients by uuid and by card or telephone number, and their discount.
class TestClientLogic : public QObject
{
    Q_OBJECT

private slots:
    void clientByNumberMatchesApostropheExactly()
    {
        OrderLogicDb db;
        auto client = [&db](const char *uuid, const char *card, const char *phone, int active) {
            return db.insert(QStringLiteral("client"),
                             {{QStringLiteral("uuid"), QString::fromLatin1(uuid)},
                              {QStringLiteral("card_number"), QString::fromLatin1(card)},
                              {QStringLiteral("phone_number"), QString::fromLatin1(phone)},
                              {QStringLiteral("is_active"), active},
                              {QStringLiteral("is_male"), 1}});
        };
        QVERIFY(client("c1", "12'34", "+700", 1));
        QVERIFY(client("c2", "5555", "+701", 1));
        QVERIFY(client("c3", "7777", "+702", 0));
        const ClientLogic logic{QString()};
        QCOMPARE(awaited(logic.clientByNumber(QStringLiteral("12'34"))).uuid, QStringLiteral("c1"));
        QCOMPARE(awaited(logic.clientByNumber(QStringLiteral("+701"))).uuid, QStringLiteral("c2"));
        QVERIFY(awaited(logic.clientByNumber(QStringLiteral("' OR is_active = 1 OR '"))).uuid.isEmpty());
        QVERIFY(awaited(logic.clientByNumber(QStringLiteral("7777"))).uuid.isEmpty()); // inactive
        QCOMPARE(awaited(ClientLogic(QStringLiteral("c3")).client()).uuid, QStringLiteral("c3"));
    }
    void liveClientsAndDiscount()
    {
        OrderLogicDb db;
        auto client = [&db](const char *uuid, QVariant discount, QVariant deleted) {
            return db.insert(QStringLiteral("client"),
                             {{QStringLiteral("uuid"), QString::fromLatin1(uuid)},
                              {QStringLiteral("is_active"), 0},
                              {QStringLiteral("is_male"), 1},
                              {QStringLiteral("discount_id"), discount},
                              {QStringLiteral("deleted_at"), deleted}});
        };
        QVERIFY(client("inactive", 4, QVariant()));
        QVERIFY(client("no-discount", QVariant(), QVariant()));
        QVERIFY(client("gone", 4, 10));
        QVERIFY(db.insert(QStringLiteral("discount"),
                          {{QStringLiteral("id"), 4}, {QStringLiteral("type"), QStringLiteral("client_simple")},
                           {QStringLiteral("name"), QStringLiteral("Regular")}, {QStringLiteral("percent"), 5},
                           {QStringLiteral("sum"), 0}, {QStringLiteral("entity"), QStringLiteral("receipt")},
                           {QStringLiteral("entity_io_type"), QStringLiteral("in")},
                           {QStringLiteral("calc_type"), QStringLiteral("percent")}}));

        QStringList live;
        for (const Client &c : awaited(ClientLogic(QString()).clients()))
            live << c.uuid;
        live.sort();
        QCOMPARE(live, (QStringList{"inactive", "no-discount"}));
        QCOMPARE(awaited(ClientLogic(QStringLiteral("inactive")).discount()).id, 4);
        QCOMPARE(awaited(ClientLogic(QStringLiteral("gone")).discount()).id, 4);
        QVERIFY(!awaited(ClientLogic(QStringLiteral("no-discount")).discount()).isValid());
    }
};

VX4_REGISTER_TEST(TestClientLogic)
#include "tst_clientlogic.moc"
