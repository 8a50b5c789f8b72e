#include "appcore/appenv.h"
#include "entities/menu.h"
#include "logic/logicservice.h"
#include "onworker.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <atomic>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <climits>
#include <cmath>

namespace {
const QString ORDER = QStringLiteral("o1");

ReceiptItem calcItem(const QString &uuid, int menuPrice, qint64 createdAt = 1,
                     double quantity = 1.0, const QString &receipt = QStringLiteral("r1"))
{
    ReceiptItem item;
    item.uuid = uuid;
    item.receipt_uuid = receipt;
    item.menu_price = menuPrice;
    item.quantity = quantity;
    item.created_at = createdAt;
    return item;
}

Receipt calcReceipt(const QString &uuid)
{
    Receipt receipt;
    receipt.uuid = uuid;
    receipt.order_uuid = ORDER;
    return receipt;
}

OrderSnapshotEx calcSnapshot(const QList<ReceiptItem> &items, const QString &calcType,
                             int percent, int sum, int level)
{
    OrderSnapshotEx in;
    in.order.uuid = ORDER;
    in.receipts = {calcReceipt(QStringLiteral("r1")), calcReceipt(QStringLiteral("r2"))};
    in.items = items;
    in.calcType = calcType;
    in.percent = percent;
    in.sum = sum;
    in.level = level;
    return in;
}

template<typename T>
qint64 calcMask(std::initializer_list<const char *> names)
{
    qint64 mask = 0;
    for (const char *name : names)
        mask |= GadgetEngine<SyncEntityV2>::bit(T::staticMetaObject, name);
    return mask;
}

template<typename Row, typename Field>
QList<int> calcField(const QList<Row> &rows, Field Row::*field)
{
    QList<int> values;
    for (const Row &row : rows)
        values << int(row.*field);
    return values;
}
}

// Discounts spread over an order's items, and the price helpers.
class TestMathCoreCalculate : public QObject
{
    Q_OBJECT

private slots:
    void percentRoundHalfUpDecidesByTheFirstDecimal_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("expected");
        QTest::newRow("4.5 rounds up") << 10.0 << 45 << 5;
        QTest::newRow("4.4 rounds down") << 10.0 << 44 << 4;
        QTest::newRow("0.375 rounds down: only the first decimal counts") << 12.5 << 3 << 0;
        QTest::newRow("a negative value always rounds down") << 10.0 << -23 << -3;
        QTest::newRow("19.5 rounds up") << 15.0 << 130 << 20;
        QTest::newRow("25.5 rounds up") << 15.0 << 170 << 26;
        QTest::newRow("whole values stay") << 100.0 << 250 << 250;
    }

    void percentRoundHalfUpDecidesByTheFirstDecimal()
    {
        QFETCH(double, percent);
        QFETCH(int, amount);
        QFETCH(int, expected);
        QCOMPARE(percentRoundHalfUp(percent, amount), expected);
    }

    void qCeilStaysInsideTheIntRange()
    {
        QCOMPARE(qCeil(1.2), 2);
        QCOMPARE(qCeil(-1.5), -1);
        QCOMPARE(qCeil(3.0), 3);
        QCOMPARE(qCeil(std::nan("")), 0);
        QCOMPARE(qCeil(1e300), INT_MAX);
        QCOMPARE(qCeil(-HUGE_VAL), INT_MIN);
    }

    void receiptLevelRemainderFollowsTheOldestItem_data()
    {
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QList<int>>("bases");
        QTest::addColumn<QList<qint64>>("created");
        QTest::addColumn<QStringList>("uuids");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QList<int>>("itemDiscounts"); // empty: none

        QTest::newRow("a sum's missing kopeck goes to the oldest item")
            << "sum" << 0 << 100 << QList<int>{100, 100, 101} << QList<qint64>{3, 1, 2}
            << QStringList{"a", "b", "c"} << QList<int>{33, 34, 33} << QList<int>{};
        QTest::newRow("on a created_at tie the lower uuid is the older")
            << "sum" << 0 << 100 << QList<int>{100, 100, 101} << QList<qint64>{5, 5, 5}
            << QStringList{"c", "b", "B"} << QList<int>{33, 33, 34} << QList<int>{};
        QTest::newRow("a percentage's extra kopeck is taken from the oldest item")
            << "percent" << 1500 << 0 << QList<int>{130, 170} << QList<qint64>{2, 1}
            << QStringList{"a", "b"} << QList<int>{20, 25} << QList<int>{};
        QTest::newRow("an extra kopeck is never taken from an item without a share")
            << "percent" << 1500 << 0 << QList<int>{1, 130, 170} << QList<qint64>{0, 2, 1}
            << QStringList{"a", "b", "c"} << QList<int>{0, 20, 25} << QList<int>{};
        // A sum as large as the base: single precision leaves the oldest item
        // its whole base (9) and the other one kopeck short (12 of 13); the
        // kopeck passes over the oldest to the item that has room for it.
        QTest::newRow("the remainder passes over the oldest item at its whole base")
            << "sum" << 0 << 22 << QList<int>{9, 13} << QList<qint64>{1, 2}
            << QStringList{"a", "b"} << QList<int>{9, 13} << QList<int>{};
        // A comped item whose item discount is left above its price has
        // nothing to discount: its base counts as 0, not below, so the other
        // items take no more of a sum than it is, and a percent of them stays.
        QTest::newRow("an item discount above a price of 0 draws no more of a sum")
            << "sum" << 0 << 300 << QList<int>{0, 1000} << QList<qint64>{1, 2}
            << QStringList{"f1", "a1"} << QList<int>{0, 300} << QList<int>{900, 0};
        QTest::newRow("an item discount above a price of 0 leaves a percent of the others")
            << "percent" << 5500 << 0 << QList<int>{0, 1000} << QList<qint64>{1, 2}
            << QStringList{"f1", "a1"} << QList<int>{0, 550} << QList<int>{1500, 0};
        QTest::newRow("an item discount above a lowered price")
            << "sum" << 0 << 300 << QList<int>{800, 1000} << QList<qint64>{1, 2}
            << QStringList{"f1", "a1"} << QList<int>{0, 300} << QList<int>{900, 0};
    }

    void receiptLevelRemainderFollowsTheOldestItem()
    {
        QFETCH(QString, calcType);
        QFETCH(int, percent);
        QFETCH(int, sum);
        QFETCH(QList<int>, bases);
        QFETCH(QList<qint64>, created);
        QFETCH(QStringList, uuids);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, itemDiscounts);

        QList<ReceiptItem> items;
        for (int i = 0; i < bases.size(); ++i) {
            items << calcItem(uuids.at(i), bases.at(i), created.at(i));
            items.last().discount_amount = itemDiscounts.value(i);
        }
        AppEnv env;
        MathCoreService math(&env, nullptr);
        const OrderSnapshot out = math.calculate(calcSnapshot(items, calcType, percent, sum, 1));

        QCOMPARE(calcField(out.items, &ReceiptItem::discount_receipt), expected);
        int given = 0;
        for (int i = 0; i < out.items.size(); ++i) {
            given += expected.at(i);
            QCOMPARE(out.items.at(i).total,
                     std::max(bases.at(i) - itemDiscounts.value(i), 0) - expected.at(i));
        }
        // Receipt and order sums only at receipt level.
        QCOMPARE(out.receipts.at(0).discount_amount, given);
        QCOMPARE(out.receipts.at(1).discount_amount, 0);
        if (calcType == QLatin1String("percent")) {
            QCOMPARE(out.receipts.at(0).discount_base_percent, percent);
            QCOMPARE(out.order.discount_base_percent, percent);
            QCOMPARE(out.order.discount_base_sum, 0);
        } else {
            QCOMPARE(out.receipts.at(0).discount_base_sum, given);
            QCOMPARE(out.order.discount_base_sum, given);
            QCOMPARE(out.order.discount_base_percent, 0);
        }
        QVERIFY(out.order.updated_at > 0);
    }

    // With nothing to discount an item discount leaves the live items none
    // of it (the receipts and the order untouched), while a receipt discount
    // leaves the items and the receipts holding none of it, the sum still
    // recorded on the first open receipt (r1) for the next spread; the order
    // says what the receipts hold while live items are left, and records the
    // whole sum when none is, for the receipt the next dish opens.
    void nothingToDiscountIsHeldByNone_data()
    {
        QTest::addColumn<QList<ReceiptItem>>("items");
        ReceiptItem deleted = calcItem("a", 100);
        deleted.deleted_at = 9;
        ReceiptItem held = calcItem("b", 0);
        held.discount_receipt = 30;
        QTest::newRow("items adding up to 0, one holding an old share")
            << QList<ReceiptItem>{calcItem("a", 0), held};
        QTest::newRow("every item deleted") << QList<ReceiptItem>{deleted};
        QTest::newRow("no items") << QList<ReceiptItem>{};
    }

    void nothingToDiscountIsHeldByNone()
    {
        QFETCH(QList<ReceiptItem>, items);
        AppEnv env;
        MathCoreService math(&env, nullptr);
        // At item level a live item without a price gets none of the sum; a
        // deleted one is left alone.
        const OrderSnapshot same = math.calculate(calcSnapshot(items, "sum", 0, 50, 0));
        QCOMPARE(same.items.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).deleted_at != 0)
                QCOMPARE(same.items.at(i).changed_mask, 0);
            QCOMPARE(same.items.at(i).discount_amount, 0);
            QCOMPARE(same.items.at(i).discount_receipt, items.at(i).discount_receipt);
        }
        QCOMPARE(same.order.changed_mask, 0);
        QCOMPARE(same.receipts.at(0).changed_mask, 0);

        const OrderSnapshot spread = math.calculate(calcSnapshot(items, "sum", 0, 50, 1));
        for (const ReceiptItem &item : spread.items) {
            if (item.deleted_at == 0)
                QCOMPARE(item.discount_receipt, 0);
        }
        QCOMPARE(calcField(spread.receipts, &Receipt::discount_amount), (QList<int>{0, 0}));
        QCOMPARE(calcField(spread.receipts, &Receipt::discount_base_sum), (QList<int>{50, 0}));
        const bool anyLive = std::any_of(items.cbegin(), items.cend(),
                                         [](const ReceiptItem &item) { return item.deleted_at == 0; });
        QCOMPARE(spread.order.discount_base_sum, anyLive ? 0 : 50);

        const OrderSnapshot percent = math.calculate(calcSnapshot(items, "percent", 3400, 0, 1));
        QCOMPARE(calcField(percent.receipts, &Receipt::discount_amount), (QList<int>{0, 0}));
        QCOMPARE(calcField(percent.receipts, &Receipt::discount_base_percent), (QList<int>{3400, 3400}));
        QCOMPARE(percent.order.discount_base_percent, 3400);
    }

    void deletedItemKeepsItsFieldsAndGetsNoRemainder()
    {
        ReceiptItem deleted = calcItem("0-old", 100, 0);
        deleted.deleted_at = 9;
        deleted.discount_receipt = 7;
        deleted.total = 93;
        AppEnv env;
        MathCoreService math(&env, nullptr);
        const OrderSnapshot out = math.calculate(calcSnapshot(
            {deleted, calcItem("a", 100, 2), calcItem("b", 200, 3)}, "sum", 0, 100, 1));
        QCOMPARE(out.items.at(0).discount_receipt, 7);
        QCOMPARE(out.items.at(0).total, 93);
        QCOMPARE(out.items.at(0).changed_mask, 0);
        QCOMPARE(out.items.at(1).discount_receipt + out.items.at(2).discount_receipt, 100);
        QCOMPARE(out.receipts.at(0).discount_amount, 100);
    }

    // What was paid keeps its price, whatever the caller hands in: the paid
    // receipt's items take no share, not even the remainder that would go
    // to them as the oldest, and the paid receipt keeps its sums.
    void aPaidReceiptTakesNoPart_data()
    {
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("shares"); // of the unpaid items a and b
        // The 5 the paid receipt holds of the sum come off it.
        QTest::newRow("a receipt sum") << "sum" << 0 << 100 << 1 << QList<int>{32, 63};
        QTest::newRow("a receipt percentage") << "percent" << 1000 << 0 << 1 << QList<int>{10, 20};
        QTest::newRow("an item sum") << "sum" << 0 << 15 << 0 << QList<int>{15, 15};
    }

    void aPaidReceiptTakesNoPart()
    {
        QFETCH(QString, calcType);
        QFETCH(int, percent);
        QFETCH(int, sum);
        QFETCH(int, level);
        QFETCH(QList<int>, shares);
        ReceiptItem paidItem = calcItem("0-paid", 100, 0, 1.0, "r2");
        paidItem.discount_receipt = 5;
        paidItem.total = 95;
        OrderSnapshotEx in = calcSnapshot({paidItem, calcItem("a", 100, 2), calcItem("b", 200, 3)},
                                          calcType, percent, sum, level);
        in.receipts[1].is_paid = true;
        in.receipts[1].discount_amount = 5;
        AppEnv env;
        MathCoreService math(&env, nullptr);

        const OrderSnapshot out = math.calculate(in);

        QCOMPARE(out.items.at(0).changed_mask, 0);
        QCOMPARE(out.items.at(0).discount_receipt, 5);
        QCOMPARE(out.items.at(0).discount_amount, 0);
        QCOMPARE(out.items.at(0).total, 95);
        QCOMPARE(out.receipts.at(1).changed_mask, 0);
        QCOMPARE(out.receipts.at(1).discount_amount, 5);
        const QList<int> given = level == 1
            ? QList<int>{out.items.at(1).discount_receipt, out.items.at(2).discount_receipt}
            : QList<int>{out.items.at(1).discount_amount, out.items.at(2).discount_amount};
        QCOMPARE(given, shares);
    }

    // A sum over the receipts is the order's discount in all, given once:
    // what the paid receipts left out of the snapshot hold comes off it
    // before the rest is spread, and still counts in the order's sum. A
    // percentage and an item discount do not look at it.
    void aSumIsGivenOnceOverPaidReceipts_data()
    {
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("paidDiscount");
        QTest::addColumn<QList<int>>("shares"); // of the items a and b
        QTest::addColumn<int>("orderSum");
        QTest::newRow("the paid part comes off a receipt sum")
            << "sum" << 300 << 1 << 200 << QList<int>{34, 66} << 300;
        QTest::newRow("paid receipts took all of it: nothing is left to spread")
            << "sum" << 300 << 1 << 300 << QList<int>{0, 0} << 300;
        QTest::newRow("paid receipts took more: the rest is never below 0")
            << "sum" << 300 << 1 << 450 << QList<int>{0, 0} << 450;
        QTest::newRow("nothing paid: the whole sum") << "sum" << 300 << 1 << 0
                                                      << QList<int>{100, 200} << 300;
        QTest::newRow("a receipt percentage ignores the paid part")
            << "percent" << 0 << 1 << 200 << QList<int>{10, 20} << 0;
        QTest::newRow("an item sum ignores the paid part")
            << "sum" << 15 << 0 << 200 << QList<int>{15, 15} << 0;
    }

    void aSumIsGivenOnceOverPaidReceipts()
    {
        QFETCH(QString, calcType);
        QFETCH(int, sum);
        QFETCH(int, level);
        QFETCH(int, paidDiscount);
        QFETCH(QList<int>, shares);
        OrderSnapshotEx in =
            calcSnapshot({calcItem("a", 100, 2), calcItem("b", 200, 3)}, calcType, 1000, sum, level);
        in.paidDiscount = paidDiscount;
        AppEnv env;
        MathCoreService math(&env, nullptr);

        const OrderSnapshot out = math.calculate(in);

        const QList<int> given = level == 1
            ? QList<int>{out.items.at(0).discount_receipt, out.items.at(1).discount_receipt}
            : QList<int>{out.items.at(0).discount_amount, out.items.at(1).discount_amount};
        QCOMPARE(given, shares);
        QTEST(out.order.discount_base_sum, "orderSum");
        QCOMPARE(out.paidDiscount, paidDiscount);
    }

    void maskHoldsOnlyTheWrittenFields()
    {
        AppEnv env;
        MathCoreService math(&env, nullptr);
        const OrderSnapshot receipt =
            math.calculate(calcSnapshot({calcItem("a", 100)}, "percent", 1000, 0, 1));
        QCOMPARE(receipt.items.at(0).changed_mask,
                 calcMask<ReceiptItem>({"discount_receipt", "price", "total"}));
        QCOMPARE(receipt.receipts.at(0).changed_mask,
                 calcMask<Receipt>({"discount_amount", "discount_base_percent",
                                    "discount_base_sum", "updated_at"}));
        QCOMPARE(receipt.order.changed_mask,
                 calcMask<Order>({"discount_base_percent", "discount_base_sum"}));

        const OrderSnapshot item =
            math.calculate(calcSnapshot({calcItem("a", 100)}, "sum", 0, 10, 0));
        QCOMPARE(item.items.at(0).changed_mask,
                 calcMask<ReceiptItem>({"discount_amount", "discount_base_percent",
                                        "discount_base_sum", "price", "total"}));
        QCOMPARE(item.items.at(0).discount_base_sum, 10);
        // Item level leaves the receipts and the order alone.
        QCOMPARE(item.receipts.at(0).changed_mask, 0);
        QCOMPARE(item.receipts.at(0).updated_at, 0);
        QCOMPARE(item.order.changed_mask, 0);
        QCOMPARE(item.order.updated_at, 0);
    }

    void itemLevelGivesEveryItemTheDiscount_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("discountReceipt");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("price");
        QTest::addColumn<int>("held"); // the item's discount before

        QTest::newRow("a sum above the base takes the whole base")
            << 300 << 1.0 << 0 << 500 << "simple" << 300 << 0 << 0 << 0;
        QTest::newRow("a fully discounted N+1 reward costs 100 in all")
            << 300 << 3.0 << 0 << 5000 << "n_plus_one" << 300 << 100 << 33 << 0;
        QTest::newRow("the receipt discount already given counts against the cap")
            << 300 << 1.0 << 50 << 500 << "simple" << 250 << 50 << 50 << 0;
        QTest::newRow("a partial discount") << 300 << 2.0 << 0 << 100 << "n_plus_one" << 100 << 200
                                            << 100 << 0;
        // A position whose price fell to 0 gets its discount again too: none.
        QTest::newRow("a comp takes off the item sum it held")
            << 0 << 1.0 << 0 << 900 << "simple" << 0 << 0 << 0 << 900;
        QTest::newRow("a comp of an N+1 reward leaves it nothing to pay")
            << 0 << 1.0 << 0 << 300 << "n_plus_one" << 0 << 0 << 0 << 300;
        QTest::newRow("a lowered price cuts the item sum it held")
            << 200 << 1.0 << 0 << 900 << "simple" << 200 << 0 << 0 << 900;
    }

    void itemLevelGivesEveryItemTheDiscount()
    {
        QFETCH(int, base);
        QFETCH(double, quantity);
        QFETCH(int, discountReceipt);
        QFETCH(int, sum);
        QFETCH(QString, discountType);
        QFETCH(int, share);
        QFETCH(int, total);
        QFETCH(int, price);
        QFETCH(int, held);

        ReceiptItem item = calcItem("a", 0, 1, quantity);
        item.recipe_price = int(base / quantity);
        item.discount_receipt = discountReceipt;
        item.discount_amount = held;
        item.discount_base_sum = held;
        OrderSnapshotEx in = calcSnapshot({item}, "sum", 0, sum, 0);
        in.discountType = discountType;
        AppEnv env;
        MathCoreService math(&env, nullptr);
        const ReceiptItem out = math.calculate(in).items.at(0);
        QCOMPARE(out.discount_amount, share);
        QCOMPARE(out.total, total);
        QCOMPARE(out.price, price);
        QCOMPARE(out.discount_receipt, discountReceipt);
        QCOMPARE(out.discount_base_sum, share);
    }

    void recipeChangesTakeTheirShare_data()
    {
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("discounts");
        QTest::addColumn<QList<int>>("totals");

        // Item: menu price 100 and changes of 25 and 75 (h = 100), base 200.
        QTest::newRow("a percentage at receipt level")
            << "percent" << 2000 << 0 << 1 << QList<int>{5, 15} << QList<int>{20, 60};
        QTest::newRow("a sum at receipt level: (h / base) of the sum")
            << "sum" << 0 << 40 << 1 << QList<int>{5, 15} << QList<int>{20, 60};
        QTest::newRow("a percentage at item level")
            << "percent" << 2000 << 0 << 0 << QList<int>{5, 15} << QList<int>{20, 60};
    }

    void recipeChangesTakeTheirShare()
    {
        QFETCH(QString, calcType);
        QFETCH(int, percent);
        QFETCH(int, sum);
        QFETCH(int, level);
        QFETCH(QList<int>, discounts);
        QFETCH(QList<int>, totals);

        ReceiptItem item = calcItem("a", 100);
        item.is_recipe_change = true;
        OrderSnapshotEx in = calcSnapshot({item}, calcType, percent, sum, level);
        const QList<QPair<int, double>> changes = {{25, 1.0}, {75, 2.0}};
        for (const auto &[total, quantity] : changes) {
            ReceiptItemRecipeChange change;
            change.receipt_item_uuid = QStringLiteral("a");
            change.total = total;
            change.quantity = quantity;
            in.recipeChanges << change;
        }
        // A deleted change takes no part in the base, a removed one gets no share.
        ReceiptItemRecipeChange gone;
        gone.receipt_item_uuid = QStringLiteral("a");
        gone.total = 1000;
        gone.deleted_at = 5;
        gone.is_removed = true;
        in.recipeChanges << gone;

        AppEnv env;
        MathCoreService math(&env, nullptr);
        const OrderSnapshot out = math.calculate(in);
        QCOMPARE(out.items.at(0).total, 160);
        for (int c = 0; c < 2; ++c) {
            const ReceiptItemRecipeChange &change = out.recipeChanges.at(c);
            QCOMPARE(level == 1 ? change.discount_receipt_amount : change.discount_amount,
                     discounts.at(c));
            QCOMPARE(change.total, totals.at(c));
            QCOMPARE(change.price, int(totals.at(c) / changes.at(c).second));
        }
        QCOMPARE(out.recipeChanges.at(2).total, 1000);
        QCOMPARE(out.recipeChanges.at(2).changed_mask, 0);
    }

    void quantityZeroGivesPriceEqualToTotal()
    {
        ReceiptItem item = calcItem("a", 100, 1, 0.0);
        item.is_recipe_change = true;
        OrderSnapshotEx in = calcSnapshot({item}, "sum", 0, 10, 0);
        ReceiptItemRecipeChange change;
        change.receipt_item_uuid = QStringLiteral("a");
        change.total = 50;
        change.quantity = 0.0;
        in.recipeChanges << change;
        AppEnv env;
        MathCoreService math(&env, nullptr);
        const OrderSnapshot out = math.calculate(in);
        QCOMPARE(out.items.at(0).total, 40);
        QCOMPARE(out.items.at(0).price, 40);
        QCOMPARE(out.recipeChanges.at(0).total, 40);
        QCOMPARE(out.recipeChanges.at(0).price, 40);

        const RecipeStepPrice step{100, 20, 0.0};
        QCOMPARE(step.addQuantity(30), qMakePair(120, 30));
    }

    void recipeStepPrices()
    {
        const RecipeStepPrice step{100, 20, 2.5};
        // unit 120: price 120 + 30 / 2.5; total 30 + ceil(300)
        QCOMPARE(step.addQuantity(30), qMakePair(132, 330));
        const RecipeChangePrice change = RecipeStepPrice::scaled({true, false}, 40, 2.0, 1.5);
        QCOMPARE(change.price, 60);
        QCOMPARE(change.total, 120);
        QVERIFY(!change.rejected);
        const RecipeChangePrice added = RecipeStepPrice::scaled({false, false}, 40, 3.0, 1.5);
        QCOMPARE(added.price, 40);
        QCOMPARE(added.total, 120);
        const RecipeChangePrice rejected = RecipeStepPrice::scaled({true, true}, 40, -1.0, 1.5);
        QVERIFY(rejected.rejected);
        QCOMPARE(rejected.price, 0);
        QCOMPARE(rejected.total, 0);
    }
};

// The parts of the arithmetic that read the menu rows and recipes of a point.
class TestMathCoreMenuCaps : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<AppEnv> m_env;

    static bool settle(const QFuture<void> &future)
    {
        QDeadlineTimer deadline(5000);
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return future.isFinished();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        using SeedRows::insert;
        using SeedRows::values;
        QVERIFY(insert("menu", values({{"id", 1}, {"uuid", "m1"}, {"max_discount_percent", 0.0}})));
        QVERIFY(insert("menu", values({{"id", 2}, {"uuid", "m2"}, {"max_discount_percent", 10.0}})));
        QVERIFY(insert("menu", values({{"id", 3}, {"uuid", "m3"}, {"max_discount_percent", 100.0},
                                       {"price", 500}, {"is_free_price", 1}})));
        QVERIFY(insert("recipe", values({{"id", 7}, {"uuid", "rc7"}, {"price", 300},
                                         {"quantity_in", 4.0}})));
        QVERIFY(insert("recipe", values({{"id", 8}, {"uuid", "rc8"}, {"price", 300}})));
        QVERIFY(insert("recipe_change", values({{"id", 1}, {"type", "change"}})));
        QVERIFY(insert("recipe_change", values({{"id", 2}, {"type", "add"}})));
        QVERIFY(insert("recipe_change_to", values({{"id", 11}, {"recipe_change_id", 1},
                                                   {"is_sub_free", 1}})));
        QVERIFY(insert("recipe_change_to", values({{"id", 12}, {"recipe_change_id", 2}})));
        m_env = std::make_unique<AppEnv>();
        QVERIFY(settle(m_env->menuModel.update({})));
        QVERIFY(settle(m_env->recipeChangeModel.update({})));
        QVERIFY(settle(m_env->recipeChangeToModel.update({})));
    }

    void cleanup()
    {
        m_env.reset();
        m_db.reset();
    }

    void menuCapsLimitTheShare_data()
    {
        QTest::addColumn<int>("menuId");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("discountAmount");
        QTest::addColumn<int>("share");

        // 50 % of a base of 200.
        QTest::newRow("a cap of 0 allows no discount") << 1 << 1 << 0 << 0;
        QTest::newRow("a cap of 10 % at item level") << 2 << 0 << 0 << 20;
        QTest::newRow("at receipt level the item's own discount uses up the cap first")
            << 2 << 1 << 20 << 2;
        QTest::newRow("a missing menu row caps nothing") << 99 << 0 << 0 << 100;
    }

    void menuCapsLimitTheShare()
    {
        QFETCH(int, menuId);
        QFETCH(int, level);
        QFETCH(int, discountAmount);
        QFETCH(int, share);

        ReceiptItem item = calcItem("a", 200 + (level == 1 ? discountAmount : 0));
        item.menu_id = menuId;
        item.discount_amount = discountAmount;
        MathCoreService math(m_env.get(), nullptr);
        const ReceiptItem out =
            math.calculate(calcSnapshot({item}, "percent", 5000, 0, level)).items.at(0);
        QCOMPARE(level == 1 ? out.discount_receipt : out.discount_amount, share);
        QCOMPARE(out.total, 200 - share);
    }

    void minimumPriceIsAFloor_data()
    {
        QTest::addColumn<int>("menuPrice");
        QTest::addColumn<int>("share");
        QTest::addColumn<int>("total");
        // min_price 300 at quantity 2: never below 600; 50 % asked.
        QTest::newRow("the discount stops at the floor") << 400 << 200 << 600;
        QTest::newRow("a base below the floor gets nothing") << 250 << 0 << 500;
        QTest::newRow("a discount above the floor is kept") << 1000 << 1000 << 1000;
    }

    void minimumPriceIsAFloor()
    {
        QFETCH(int, menuPrice);
        QFETCH(int, share);
        QFETCH(int, total);
        ReceiptItem item = calcItem("a", menuPrice, 1, 2.0);
        item.min_price = 300;
        MathCoreService math(m_env.get(), nullptr);
        const ReceiptItem out =
            math.calculate(calcSnapshot({item}, "percent", 5000, 0, 1)).items.at(0);
        QCOMPARE(out.discount_receipt, share);
        QCOMPARE(out.total, total);
    }

    void newItemPricesFollowMenuAndRecipe()
    {
        LogicService logic(m_env.get());
        MathCoreService math(m_env.get(), &logic);
        const Menu free = m_env->menuModel.getById(3);
        QCOMPARE(free.uuid, QStringLiteral("m3"));
        const auto prices = [&](const QString &type, int recipeId, int freePrice, bool flag) {
            return onWorker([&, type, recipeId, freePrice, flag] {
                return math.updateRecipeChangeItem(free, type, recipeId, 2.0, freePrice, flag);
            });
        };
        RecipeStepPrice p = prices("recipe", 7, 0, false);
        QCOMPARE(p.menuPrice, 500);
        QCOMPARE(p.recipePrice, 75); // 300 / 4
        QCOMPARE(p.quantity, 2.0);
        QCOMPARE(prices("recipe", 8, 250, false).menuPrice, 250);
        QCOMPARE(prices("recipe", 8, 250, false).recipePrice, 300); // quantity_in 0
        QCOMPARE(prices("recipe", 7, 0, true).recipePrice, 0);
        QCOMPARE(prices("product", 7, 0, false).recipePrice, 0);
        QCOMPARE(prices("recipe", 0, 0, false).recipePrice, 0);
        QCOMPARE(prices("recipe", 404, 0, false).recipePrice, 0);
    }

    void recipeChangeKinds()
    {
        MathCoreService math(m_env.get(), nullptr);
        const RecipeChangeKind change = math.isRecipeChangeOfType(11);
        QVERIFY(change.isChange);
        QVERIFY(change.isSubFree);
        const RecipeChangeKind add = math.isRecipeChangeOfType(12);
        QVERIFY(!add.isChange);
        QVERIFY(!add.isSubFree);
        const RecipeChangeKind none = math.isRecipeChangeOfType(404);
        QVERIFY(!none.isChange);
        QVERIFY(!none.isSubFree);
    }

    // The flows call calculate on pool threads while the GUI thread reloads
    // the menu after a synchronisation.
    void calculateOnAPoolThreadWhileTheMenuReloads()
    {
        MathCoreService math(m_env.get(), nullptr);
        ReceiptItem item = calcItem("a", 200);
        item.menu_id = 2;
        const OrderSnapshotEx in = calcSnapshot({item}, "percent", 5000, 0, 0);
        std::atomic<bool> stop{false};
        QFuture<QPair<int, int>> worker = QtConcurrent::run([&math, &stop, in] {
            int runs = 0;
            int wrong = 0;
            while (!stop || runs == 0) {
                if (math.calculate(in).items.at(0).discount_amount != 20)
                    ++wrong;
                ++runs;
            }
            return qMakePair(runs, wrong);
        });
        bool reloaded = true;
        for (int i = 0; i < 20; ++i)
            reloaded = settle(m_env->menuModel.update({})) && reloaded;
        stop = true;
        while (!worker.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QVERIFY(reloaded);
        QCOMPARE(worker.result().second, 0);
        QVERIFY(worker.result().first > 0);
    }
};

VX4_REGISTER_TEST(TestMathCoreCalculate)
VX4_REGISTER_TEST(TestMathCoreMenuCaps)
#include "tst_mathcorecalculate.moc"
