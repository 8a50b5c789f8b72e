#include "logic/discountlogic.h"
#include "logic/discountsteplogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// Discounts by id, the live N+1 promotions and the step of a stepped discount.
class TestDiscountLogic : public QObject
{
    Q_OBJECT

private slots:
    void discountByIdFindsDeletedOnesAndMissesAreInvalid()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("discount", {{"id", 5}, {"uuid", "d5"}, {"type", "client_simple"},
                                       {"percent", 7}, {"deleted_at", 100},
                                       {"is_replenishment_with_expense_bonus", 0}}));
        QVERIFY(db.insert("discount", {{"id", -3}, {"uuid", "dm3"}}));

        const Discount deleted = DiscountLogic(5).discount().result();
        QVERIFY(deleted.isValid());
        QCOMPARE(deleted.percent, 7);
        QCOMPARE(deleted.deleted_at, qint64(100));
        QCOMPARE(deleted.is_replenishment_with_expense_bonus, false);

        QCOMPARE(DiscountLogic(-3).discount().result().uuid, QStringLiteral("dm3"));

        const Discount missing = DiscountLogic(7).discount().result();
        QVERIFY(!missing.isValid());
        QCOMPARE(missing.id, 0);
    }

    void promotionsAreTheLiveNPlusOneDiscountsById()
    {
        ViewLogicDb db;
        QVERIFY(DiscountLogic(0).discountsPromo().result().isEmpty());

        QVERIFY(db.insert("discount", {{"id", 4}, {"uuid", "d4"}, {"n_plus_one_quantity", 3}}));
        QVERIFY(db.insert("discount", {{"id", 1}, {"uuid", "d1"}, {"n_plus_one_quantity", 2}}));
        QVERIFY(db.insert("discount", {{"id", 2}, {"uuid", "d2"}, {"type", "simple"}}));
        QVERIFY(db.insert("discount", {{"id", 3}, {"uuid", "d3"}, {"deleted_at", 9}}));

        const QMap<int, Discount> promos = DiscountLogic(0).discountsPromo().result();
        QCOMPARE(promos.keys(), QList<int>({1, 4}));
        QCOMPARE(promos.value(1).uuid, QStringLiteral("d1"));
        QCOMPARE(promos.value(4).n_plus_one_quantity, 3);
    }

    void stepScheduleSelectsTheHighestStepBelowTheAmount_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("stepId");
        QTest::newRow("an amount equal to a threshold takes the step below") << 3000 << 1;
        QTest::newRow("one above a threshold takes it") << 3001 << 2;
        QTest::newRow("far above the last threshold takes the last") << 100000 << 3;
        QTest::newRow("the first threshold itself takes no step") << 1000 << 0;
        QTest::newRow("below every threshold takes no step") << 10 << 0;
        QTest::newRow("another discount's steps never count") << 2500 << 1;
    }

    void stepScheduleSelectsTheHighestStepBelowTheAmount()
    {
        QFETCH(int, amount);
        QFETCH(int, stepId);
        ViewLogicDb db;
        QVERIFY(db.insert("discount_step", {{"id", 3}, {"discount_id", 10}, {"up_amount", 5000}, {"percent", 15}}));
        QVERIFY(db.insert("discount_step", {{"id", 1}, {"discount_id", 10}, {"up_amount", 1000}, {"percent", 5}}));
        QVERIFY(db.insert("discount_step", {{"id", 2}, {"discount_id", 10}, {"up_amount", 3000}, {"percent", 10}}));
        QVERIFY(db.insert("discount_step", {{"id", 4}, {"discount_id", 11}, {"up_amount", 2000}, {"percent", 50}}));

        // The object's own key plays no part.
        const DiscountStep step = DiscountStepLogic(11).discountStepByAmount(10, amount).result();
        QCOMPARE(step.id, stepId);
        QCOMPARE(step.isValid(), stepId != 0);
    }

    void stepByIdFindsDeletedOnes()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("discount_step", {{"id", 8}, {"discount_id", 1}, {"percent", 12}, {"deleted_at", 5}}));
        QCOMPARE(DiscountStepLogic(8).discountStep().result().percent, 12);
        QVERIFY(!DiscountStepLogic(9).discountStep().result().isValid());
    }
};

VX4_REGISTER_TEST(TestDiscountLogic)
#include "tst_discountlogic.moc"
