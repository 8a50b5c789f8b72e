#include "logic/nplusonetoclientlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// The clients' N+1 counters, looked up through the discount they name by uuid.
class TestNPlusOneToClientLogic : public QObject
{
    Q_OBJECT

    // Client c1: a counter of discount 1, a deleted one of discount 2, one
    // whose discount row is missing, two of discount 3. Client c2: one of
    // discount 1.
    static bool seed(const ViewLogicDb &db)
    {
        return db.insert("discount", {{"id", 1}, {"uuid", "d1"}})
            && db.insert("discount", {{"id", 2}, {"uuid", "d2"}})
            && db.insert("discount", {{"id", 3}, {"uuid", "d3"}})
            && db.insert("n_plus_one_to_client", {{"uuid", "a"}, {"discount_uuid", "d1"}, {"client_uuid", "c1"}, {"total_quantity", 5}, {"remain_quantity", 1.5}})
            && db.insert("n_plus_one_to_client", {{"uuid", "b"}, {"discount_uuid", "d2"}, {"client_uuid", "c1"}, {"remain_quantity", 4}, {"deleted_at", "2026-01-02"}})
            && db.insert("n_plus_one_to_client", {{"uuid", "c"}, {"discount_uuid", "gone"}, {"client_uuid", "c1"}, {"remain_quantity", 7}})
            && db.insert("n_plus_one_to_client", {{"uuid", "d"}, {"discount_uuid", "d3"}, {"client_uuid", "c1"}, {"remain_quantity", 2}})
            && db.insert("n_plus_one_to_client", {{"uuid", "e"}, {"discount_uuid", "d3"}, {"client_uuid", "c1"}, {"remain_quantity", 3}})
            && db.insert("n_plus_one_to_client", {{"uuid", "f"}, {"discount_uuid", "d1"}, {"client_uuid", "c2"}, {"remain_quantity", 9}});
    }

private slots:
    void counterOfADiscountAndClient()
    {
        ViewLogicDb db;
        QVERIFY(seed(db));
        const NPlusOneToClientLogic logic(QStringLiteral("ignored"));

        const NPlusOneToClient found = logic.byDiscountAndClient(1, QStringLiteral("c1")).result();
        QCOMPARE(found.uuid, QStringLiteral("a"));
        QCOMPARE(found.total_quantity, 5.0);
        QCOMPARE(found.remain_quantity, 1.5);

        // Deleted counter, other client's counter, no counter at all.
        QVERIFY(logic.byDiscountAndClient(2, QStringLiteral("c1")).result().uuid.isEmpty());
        QVERIFY(logic.byDiscountAndClient(1, QStringLiteral("c3")).result().uuid.isEmpty());
        const NPlusOneToClient none = logic.byDiscountAndClient(0, QStringLiteral("c1")).result();
        QVERIFY(none.uuid.isEmpty());
        QCOMPARE(none.remain_quantity, 0.0);
    }

    void listHoldsLiveCountersWithOrWithoutDiscount()
    {
        ViewLogicDb db;
        QVERIFY(seed(db));
        QStringList uuids;
        for (const NPlusOneToClient &counter :
             NPlusOneToClientLogic({}).listByClient(QStringLiteral("c1")).result())
            uuids << counter.uuid;
        uuids.sort();
        QCOMPARE(uuids, QStringList({"a", "c", "d", "e"}));
    }

    void remainingByDiscountIdKeepsTheLaterOfTwoCounters()
    {
        ViewLogicDb db;
        QVERIFY(seed(db));
        const QMap<int, double> remaining =
            NPlusOneToClientLogic({}).nPlusOneToClientByClient(QStringLiteral("c1")).result();
        QCOMPARE(remaining.keys(), QList<int>({0, 1, 3}));
        QCOMPARE(remaining.value(0), 7.0); // the counter without a discount row
        QCOMPARE(remaining.value(1), 1.5);
        QCOMPARE(remaining.value(3), 3.0); // not added up
    }

    void aClientUuidIsMatchedAsAValue_data()
    {
        QTest::addColumn<QString>("clientUuid");
        QTest::newRow("an apostrophe cannot widen the condition") << QStringLiteral("x' OR '1'='1");
        QTest::newRow("a placeholder inside the uuid stays text") << QStringLiteral("%1");
        QTest::newRow("a null key matches no client") << QString();
    }

    void aClientUuidIsMatchedAsAValue()
    {
        QFETCH(QString, clientUuid);
        ViewLogicDb db;
        QVERIFY(seed(db));
        const NPlusOneToClientLogic logic(clientUuid);
        QVERIFY(logic.listByClient(clientUuid).result().isEmpty());
        QVERIFY(logic.nPlusOneToClientByClient(clientUuid).result().isEmpty());
        QVERIFY(logic.byDiscountAndClient(1, clientUuid).result().uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestNPlusOneToClientLogic)
#include "tst_nplusonetoclientlogic.moc"
