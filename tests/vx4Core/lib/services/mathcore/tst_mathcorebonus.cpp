#include "appcore/appenv.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace {
// Menu rows of the bonus caps, by id: max_expense_bonus_percent and
// max_replenishment_bonus_percent. Id 0 names no row (100 %).
enum BonusMenu { NoRow = 0, Ten = 1, Full = 2, TwelvePointNine = 3, Two = 4 };

ReceiptItem bonusItem(int menuId, int total, double quantity = 1.0, int minPrice = 0)
{
    ReceiptItem item;
    item.menu_id = menuId;
    item.total = total;
    item.price = quantity == 0.0 ? total : int(total / quantity);
    item.quantity = quantity;
    item.min_price = minPrice;
    return item;
}

Discount bonusDiscount(int percent, int sum, bool steps = false, int maxPayment = 0)
{
    Discount d;
    d.id = 1;
    d.is_active = true;
    d.percent = percent;
    d.sum = sum;
    d.is_steps = steps;
    d.maximum_payment_with_bonus = maxPayment;
    return d;
}

DiscountStep bonusStep(int percent)
{
    DiscountStep step;
    step.id = 1;
    step.percent = percent;
    return step;
}

QList<int> bonusField(const QList<ReceiptItem> &items, int ReceiptItem::*field)
{
    QList<int> values;
    for (const ReceiptItem &item : items)
        values << item.*field;
    return values;
}
}

// Paying with bonuses and earning them.
class TestMathCoreBonus : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<MathCoreService> m_math;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        using SeedRows::insert;
        using SeedRows::values;
        const QList<std::tuple<int, double, double>> caps = {
            {Ten, 10.0, 10.0}, {Full, 100.0, 100.0}, {TwelvePointNine, 12.9, 12.9}, {Two, 2.0, 2.0}};
        for (const auto &[id, expense, replenishment] : caps) {
            QVERIFY(insert("menu", values({{"id", id},
                                           {"uuid", QStringLiteral("m%1").arg(id)},
                                           {"max_expense_bonus_percent", expense},
                                           {"max_replenishment_bonus_percent", replenishment}})));
        }
        m_env = std::make_unique<AppEnv>();
        const QFuture<void> loaded = m_env->menuModel.update({});
        QDeadlineTimer deadline(5000);
        while (!loaded.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        QCOMPARE(m_env->menuModel.getById(TwelvePointNine).max_expense_bonus_percent, 12.9);
        m_math = std::make_unique<MathCoreService>(m_env.get(), nullptr);
    }

    void cleanupTestCase()
    {
        m_math.reset();
        m_env.reset();
        m_db.reset();
    }

    void expenseBonusIsSpreadOverTheItems_data()
    {
        QTest::addColumn<QList<int>>("menus");
        QTest::addColumn<QList<int>>("totals");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QList<int>>("shares");

        QTest::newRow("a kopeck left over goes to the last item")
            << QList<int>{NoRow, NoRow, NoRow} << QList<int>{100, 100, 100} << 100
            << QList<int>{33, 33, 34};
        QTest::newRow("a kopeck too many is taken from the last item")
            << QList<int>{NoRow, NoRow, NoRow} << QList<int>{100, 100, 100} << 200
            << QList<int>{67, 67, 66};
        QTest::newRow("what a capped item cannot take goes to the others")
            << QList<int>{Ten, Full} << QList<int>{100, 100} << 100 << QList<int>{10, 90};
        QTest::newRow("what no item can take is not spent")
            << QList<int>{Ten, Ten} << QList<int>{100, 100} << 100 << QList<int>{10, 10};
        QTest::newRow("12.9 % counts as 12 %")
            << QList<int>{TwelvePointNine} << QList<int>{1000} << 500 << QList<int>{120};
    }

    void expenseBonusIsSpreadOverTheItems()
    {
        QFETCH(QList<int>, menus);
        QFETCH(QList<int>, totals);
        QFETCH(int, amount);
        QFETCH(QList<int>, shares);
        QList<ReceiptItem> items;
        for (int i = 0; i < menus.size(); ++i)
            items << bonusItem(menus.at(i), totals.at(i));

        const QList<ReceiptItem> paid = m_math->applyExpenseBonus(items, amount, true);
        QCOMPARE(bonusField(paid, &ReceiptItem::expense_bonus), shares);
        for (int i = 0; i < paid.size(); ++i) {
            QCOMPARE(paid.at(i).total, totals.at(i) - shares.at(i));
            QCOMPARE(paid.at(i).price, totals.at(i) - shares.at(i));
            QVERIFY(paid.at(i).updated_at > 0);
        }

        // false takes exactly what true would give.
        const QList<ReceiptItem> undone = m_math->applyExpenseBonus(items, amount, false);
        for (int i = 0; i < undone.size(); ++i)
            QCOMPARE(undone.at(i).expense_bonus, -shares.at(i));
    }

    void expenseBonusKeepsTheMinimumPrice()
    {
        const ReceiptItem item = bonusItem(NoRow, 1000, 3.0, 300);
        const ReceiptItem paid = m_math->applyExpenseBonus({item}, 500, true).first();
        QCOMPARE(paid.expense_bonus, 100);
        QCOMPARE(paid.total, 900);
        QCOMPARE(paid.price, item.price - 33);
    }

    void expenseBonusComesOffAsAWhole()
    {
        ReceiptItem item = bonusItem(NoRow, 300, 2.0);
        item.expense_bonus = 50;
        const ReceiptItem paid = m_math->applyExpenseBonus({item}, 50, true).first();
        QCOMPARE(paid.expense_bonus, 100);
        QCOMPARE(paid.total, 200);
        QCOMPARE(paid.price, item.price - 50);
    }

    void expenseBonusWithNothingToSpendLeavesTheItems()
    {
        const QList<ReceiptItem> items = {bonusItem(NoRow, 100)};
        for (const int amount : {0, -5}) {
            const QList<ReceiptItem> same = m_math->applyExpenseBonus(items, amount, true);
            QCOMPARE(same.first().updated_at, 0);
            QCOMPARE(same.first().changed_mask, 0);
        }
        const QList<ReceiptItem> free = m_math->applyExpenseBonus({bonusItem(NoRow, 0)}, 50, true);
        QCOMPARE(free.first().changed_mask, 0);
        // A quantity of 0 divides nothing: the whole bonus comes off the price.
        const ReceiptItem zero = m_math->applyExpenseBonus({bonusItem(NoRow, 100, 0.0)}, 40, true).first();
        QCOMPARE(zero.expense_bonus, 40);
        QCOMPARE(zero.total, 60);
    }

    void maxExpenseBonus_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("minPrice");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("withDiscount");
        QTest::addColumn<int>("expected");
        QTest::newRow("the discount's maximum of 10 %") << int(Full) << 1000 << 0 << 1.0 << true << 100;
        QTest::newRow("no discount allows 100 %") << int(Full) << 1000 << 0 << 1.0 << false << 1000;
        QTest::newRow("12.9 % is not cut to whole percent")
            << int(TwelvePointNine) << 1000 << 0 << 1.0 << false << 129;
        QTest::newRow("the minimum price stays paid") << int(NoRow) << 1000 << 300 << 3.0 << false
                                                      << 100;
    }

    void maxExpenseBonus()
    {
        QFETCH(int, menu);
        QFETCH(int, total);
        QFETCH(int, minPrice);
        QFETCH(double, quantity);
        QFETCH(bool, withDiscount);
        QFETCH(int, expected);
        const Discount discount = withDiscount ? bonusDiscount(0, 0, false, 1000) : Discount();
        QCOMPARE(m_math->maxExpenseBonus({bonusItem(menu, total, quantity, minPrice)}, discount),
                 expected);
    }

    void replenishmentBonus_data()
    {
        QTest::addColumn<Discount>("discount");
        QTest::addColumn<DiscountStep>("step");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QList<int>>("given");

        // Items of total 1000 (cap 100 %) and 250 (cap 2 %).
        QTest::newRow("5 % capped at 2 % on the second item")
            << bonusDiscount(500, 0) << DiscountStep() << 55 << QList<int>{50, 5};
        QTest::newRow("the sum is counted once but given on every item")
            << bonusDiscount(500, 30) << DiscountStep() << 85 << QList<int>{80, 35};
        QTest::newRow("a step without an own percent and without a sum gives nothing")
            << bonusDiscount(0, 0, true) << bonusStep(300) << 0 << QList<int>{0, 0};
        QTest::newRow("a step's percent is held to the sum's budget")
            << bonusDiscount(0, 20, true) << bonusStep(300) << 20 << QList<int>{40, 20};
        QTest::newRow("a step replaces the discount's percent")
            << bonusDiscount(500, 0, true) << bonusStep(100) << 13 << QList<int>{10, 3};
        Discount inactive = bonusDiscount(500, 30);
        inactive.is_active = false;
        QTest::newRow("an inactive discount gives nothing") << inactive << DiscountStep() << 0
                                                            << QList<int>{0, 0};
        QTest::newRow("no discount gives nothing") << Discount() << DiscountStep() << 0
                                                   << QList<int>{0, 0};
    }

    void replenishmentBonus()
    {
        QFETCH(Discount, discount);
        QFETCH(DiscountStep, step);
        QFETCH(int, amount);
        QFETCH(QList<int>, given);
        const QList<ReceiptItem> items = {bonusItem(Full, 1000), bonusItem(Two, 250)};
        QCOMPARE(m_math->replenishmentBonusAmount(discount, step, items), amount);

        const QList<ReceiptItem> earned = m_math->applyReplenishmentBonus(items, discount, step, true);
        QCOMPARE(bonusField(earned, &ReceiptItem::replenishment_bonus), given);
        const QList<ReceiptItem> undone = m_math->applyReplenishmentBonus(items, discount, step, false);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(undone.at(i).replenishment_bonus, -given.at(i));
        if (discount.id == 0 || !discount.is_active) {
            QCOMPARE(earned.first().changed_mask, 0);
            QCOMPARE(earned.first().updated_at, 0);
        }
    }
};

VX4_REGISTER_TEST(TestMathCoreBonus)
#include "tst_mathcorebonus.moc"
