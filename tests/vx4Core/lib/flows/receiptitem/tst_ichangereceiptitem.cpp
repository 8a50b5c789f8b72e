#include "baseprobeflow.h"
#include "entities/discount.h"
#include "itemflowenv.h"
#include "testrunner.h"

#include <QtTest>

namespace {
using SeedRows::values;

const QString BaseOrder = QStringLiteral("00000000-0000-4000-8000-0000000000b1");

ReceiptItem baseItem(const QString &uuid, int total)
{
    ReceiptItem item;
    item.uuid = uuid;
    item.receipt_uuid = QStringLiteral("r1");
    item.menu_id = 1;
    item.quantity = 1;
    item.total = total;
    item.updated_at = 10;
    return item;
}

// Order BaseOrder with receipt r1 ("full") holding i1 (100) and i2 (200).
bool seedBaseOrder(const ItemFlowEnv &fx)
{
    return fx.seed("order", values({{"uuid", BaseOrder}, {"shift_uuid", "s1"}}))
        && fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", BaseOrder}, {"type", "full"}}))
        && fx.seed("receipt_item", values({{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                           {"quantity", 1}, {"menu_price", 100}, {"price", 100},
                                           {"total", 100}, {"created_at", 1}, {"updated_at", 1}}))
        && fx.seed("receipt_item", values({{"uuid", "i2"}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                           {"quantity", 1}, {"menu_price", 200}, {"price", 200},
                                           {"total", 200}, {"created_at", 2}, {"updated_at", 2}}));
}
}

// The save and recalculation helpers every receipt-item flow ends with.
class TestChangeReceiptItem : public QObject
{
    Q_OBJECT

private slots:
    void mergeKeepsOnlyChangedRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("an unchanged row is dropped") << "none" << QStringList();
        QTest::newRow("a new updated_at alone is dropped") << "updated_at" << QStringList();
        QTest::newRow("a new discount_uuid alone is dropped") << "discount_uuid" << QStringList();
        QTest::newRow("a changed total is kept") << "total" << QStringList{"a"};
        QTest::newRow("a new uuid is always kept") << "new" << QStringList{"n"};
        QTest::newRow("two changed copies of one row are both kept") << "twice"
                                                                     << QStringList{"a", "a"};
    }

    void mergeKeepsOnlyChangedRows()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, kept);
        const QList<ReceiptItem> stored{baseItem("a", 100), baseItem("b", 200)};
        QList<ReceiptItem> given = stored;
        if (change == "updated_at")
            given[0].set_updated_at(99);
        else if (change == "discount_uuid")
            given[0].set_discount_uuid("d-x");
        else if (change == "total")
            given[0].set_total(150);
        else if (change == "new")
            given.append(baseItem("n", 100));
        else if (change == "twice") {
            given[0].set_total(150);
            given.append(given[0]);
            given.last().set_total(160);
        }
        QStringList uuids;
        for (const ReceiptItem &item : IChangeReceiptItem::mergeChangedReceiptItems(given, stored))
            uuids << item.uuid;
        QCOMPARE(uuids, kept);
    }

    // Only changed rows reach the table and the journal; an unmarked change
    // is written but does not travel.
    void saversWriteAndJournalOnlyChangedRows()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedBaseOrder(fx));
        QVERIFY(fx.seed("receipt_item_recipe_change",
                        values({{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"total", 10}})));
        fx.select(BaseOrder);
        const Order before = fx.env.selectedOrder.get();

        BaseProbeFlow flow(fx, [](BaseProbeFlow &base, FlowFrame &frame) {
            QList<ReceiptItem> items = base.storedItems();
            for (ReceiptItem &item : items) {
                if (item.uuid == "i1")
                    item.set_total(150);
                else if (item.uuid == "i2")
                    item.total = 250; // changed without its mark
            }
            ReceiptItem added = baseItem("i3", 300);
            added.set_total(300);
            items.append(added);
            base.saveReceiptItems(frame, items);
            base.saveReceipts(frame, base.storedReceipts());             // unchanged
            base.saveRecipeChanges(frame, base.storedRecipeChanges());   // unchanged
            base.saveReceiptItems(frame, {});
            base.saveOrder(frame, base.currentOrder(), true);            // unchanged
        });
        QVERIFY(!flow.runAndWait().isFailure());

        QCOMPARE(fx.journal(), (QStringList{"receipt_item i1", "receipt_item i2", "receipt_item i3"}));
        QCOMPARE(fx.scalar("SELECT total FROM receipt_item WHERE uuid = 'i2'").toInt(), 250);
        QCOMPARE(fx.journalBody("i1").value("total").toInt(), 150);
        QVERIFY(!fx.journalBody("i2").contains("total"));
        QCOMPARE(fx.journalBody("i2").value("uuid").toString(), QStringLiteral("i2"));
        QCOMPARE(fx.count("receipt_item"), 3);
        QCOMPARE(fx.env.selectedOrder.get().updated_at, before.updated_at);
    }

    // A changed order is written and journalled and becomes the current
    // order only after the commit; a failed flow leaves both alone.
    void saveOrderSelectsAfterTheCommit_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("committed") << false;
        QTest::newRow("rolled back") << true;
    }

    void saveOrderSelectsAfterTheCommit()
    {
        QFETCH(bool, fail);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedBaseOrder(fx));
        fx.select(BaseOrder);
        BaseProbeFlow flow(fx, [fail](BaseProbeFlow &base, FlowFrame &frame) {
            Order order = base.currentOrder();
            order.set_comment("changed");
            base.saveOrder(frame, order, true);
            if (fail)
                throw TextException("fail", QString());
        });
        QCOMPARE(flow.runAndWait().isFailure(), fail);
        const QString expected = fail ? QString() : QStringLiteral("changed");
        QCOMPARE(fx.env.selectedOrder.get().comment, expected);
        QCOMPARE(fx.storedOrder(BaseOrder).comment, expected);
        QCOMPARE(fx.journal(), fail ? QStringList() : QStringList{"order " + BaseOrder});
    }

    void noCurrentOrderIsRefused()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        bool ran = false;
        BaseProbeFlow flow(fx, [&ran](BaseProbeFlow &, FlowFrame &) { ran = true; });
        const FlowResult result = flow.runAndWait();
        QCOMPARE(result.first(), QStringLiteral("Невозможно изменить заказ!"));
        QCOMPARE(result.second(), QStringLiteral("Заказ не найден"));
        QVERIFY(!ran);
    }

    // What one row records as its discount.
    void itemDiscountInfo_data()
    {
        QTest::addColumn<int>("discountId");
        QTest::addColumn<double>("basePercent");
        QTest::addColumn<int>("baseSum");
        QTest::addColumn<int>("amount"); // discount_amount
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("type");

        QTest::newRow("a known discount row wins over the base fields")
            << 5 << 10.0 << 0 << 0 << "percent" << 1500 << 0 << "simple";
        QTest::newRow("a base percent before a base sum") << 0 << 1000.0 << 300 << 0 << "percent" << 1000 << 0 << "";
        QTest::newRow("a base sum") << 0 << 0.0 << 300 << 300 << "sum" << 0 << 300 << "";
        QTest::newRow("an unknown discount id counts by its base fields")
            << 77 << 2000.0 << 0 << 0 << "percent" << 2000 << 0 << "";
        QTest::newRow("an unknown discount id alone keeps the amount it gave")
            << 77 << 0.0 << 0 << 120 << "sum" << 0 << 120 << "";
        QTest::newRow("an amount without a record is no discount") << 0 << 0.0 << 0 << 120 << "" << 0 << 0 << "";
    }

    void itemDiscountInfo()
    {
        QFETCH(int, discountId);
        QFETCH(double, basePercent);
        QFETCH(int, baseSum);
        QFETCH(int, amount);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(fx.seed("discount", values({{"id", 5}, {"uuid", "d5"}, {"percent", 1500}})));
        QVERIFY(fx.loadModels());
        ReceiptItem item = baseItem("i", 1000);
        item.discount_id = discountId;
        item.discount_base_percent = basePercent;
        item.discount_base_sum = baseSum;
        item.discount_amount = amount;
        const DiscountInfo info = IChangeReceiptItem::itemDiscountInfo(&fx.env.discountModel, item);
        QTEST(info.calcType, "calcType");
        QTEST(info.percent, "percent");
        QTEST(info.sum, "sum");
        QTEST(info.discountType, "type");
        if (!info.isEmpty())
            QCOMPARE(info.level, 0);
    }

    void receiptsDiscountInfo_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<QList<int>>("sums");
        QTest::addColumn<int>("paid"); // what paid receipts left out of the list hold
        QTest::addColumn<QString>("calcType");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sum");
        QTest::newRow("percent 10 and sum 500 share the divisor")
            << QList<int>{0, 0} << QList<int>{10, 0} << QList<int>{0, 500} << 0 << "percent" << 5 << 0;
        QTest::newRow("sums add up")
            << QList<int>{0, 0} << QList<int>{0, 0} << QList<int>{300, 200} << 0 << "sum" << 0 << 500;
        QTest::newRow("what the paid receipts hold counts in the order's sum")
            << QList<int>{0} << QList<int>{0} << QList<int>{100} << 200 << "sum" << 0 << 300;
        QTest::newRow("a percentage ignores the paid receipts")
            << QList<int>{0} << QList<int>{10} << QList<int>{0} << 200 << "percent" << 10 << 0;
        QTest::newRow("a known discount row first, its sum whole beside paid receipts")
            << QList<int>{0, 4} << QList<int>{700, 0} << QList<int>{0, 100} << 200 << "sum" << 0 << 300;
        // A row that left the list must not take the discount given with it.
        QTest::newRow("an unknown id counts by its base fields")
            << QList<int>{77, 0} << QList<int>{0, 0} << QList<int>{200, 100} << 0 << "sum" << 0 << 300;
        QTest::newRow("nothing to apply")
            << QList<int>{77} << QList<int>{0} << QList<int>{0} << 200 << "" << 0 << 0;
    }

    void receiptsDiscountInfo()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QList<int>, percents);
        QFETCH(QList<int>, sums);
        QFETCH(int, paid);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"calc_type", "sum"}, {"sum", 300}})));
        QVERIFY(fx.loadModels());
        QList<Receipt> receipts;
        for (int i = 0; i < percents.size(); ++i) {
            Receipt receipt;
            receipt.uuid = QString::number(i);
            receipt.discount_id = ids[i];
            receipt.discount_base_percent = percents[i];
            receipt.discount_base_sum = sums[i];
            receipts << receipt;
        }
        BaseProbeFlow flow(fx, {});
        const DiscountInfo info = flow.receiptsDiscountInfo(receipts, paid);
        QTEST(info.calcType, "calcType");
        QTEST(info.percent, "percent");
        QTEST(info.sum, "sum");
        QCOMPARE(info.level, 1);
    }

    // A stored row's own discount is applied again, an N+1 reward's too; a
    // new row of the same dish without one gets none of it; the receipt
    // discount is spread over both.
    void recalcOrderDiscounts_data()
    {
        QTest::addColumn<int>("storedDiscount");
        QTest::addColumn<int>("itemDiscount");  // discount_amount of the stored row
        QTest::addColumn<int>("receiptShare");  // discount_receipt of the stored row
        QTest::newRow("a 10 % row discount and a 10 % receipt discount") << 5 << 30 << 27;
        QTest::newRow("an N+1 reward is priced again") << 6 << 30 << 27;
    }

    void recalcOrderDiscounts()
    {
        QFETCH(int, storedDiscount);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(fx.seed("discount", values({{"id", 5}, {"uuid", "d5"}, {"percent", 1000}})));
        QVERIFY(fx.seed("discount", values({{"id", 6}, {"uuid", "d6"}, {"percent", 1000},
                                            {"type", "n_plus_one"}, {"n_plus_one_quantity", 2}})));
        QVERIFY(fx.seed("order", values({{"uuid", BaseOrder}, {"shift_uuid", "s1"}})));
        QVERIFY(fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", BaseOrder},
                                           {"type", "full"}, {"discount_base_percent", 1000}})));
        QVERIFY(fx.seed("receipt_item", values({{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                                {"quantity", 1}, {"menu_price", 300},
                                                {"discount_id", storedDiscount},
                                                {"created_at", 1}, {"updated_at", 1}})));
        QVERIFY(fx.loadModels());
        fx.select(BaseOrder);

        OrderSnapshot result;
        BaseProbeFlow flow(fx, [&result](BaseProbeFlow &base, FlowFrame &) {
            ReceiptItem added = baseItem("new", 300);
            added.menu_price = 300;
            added.created_at = 2;
            result = base.recalcOrderDiscounts({added}, {});
        });
        QVERIFY(!flow.runAndWait().isFailure());
        QCOMPARE(result.items.size(), 2);
        QCOMPARE(result.items.at(0).uuid, QStringLiteral("i1")); // stored order kept, new row appended
        const ReceiptItem &stored = result.items.at(0);
        QTEST(stored.discount_amount, "itemDiscount");
        QTEST(stored.discount_receipt, "receiptShare");
        const ReceiptItem &added = result.items.at(1);
        QCOMPARE(added.uuid, QStringLiteral("new"));
        QCOMPARE(added.discount_amount, 0);
        QCOMPARE(added.discount_receipt, 30);
        QCOMPARE(result.order.discount_base_percent, 1000);
    }

    // A given item of a paid receipt (an N+1 partner whose link a flow
    // changed) comes back exactly as given: it takes no share of r1's
    // receipt discount, and its own 10 % does not become the item discount
    // of r1's row of the same position.
    void recalcOrderDiscountsLeavesPaidItemsAsGiven()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(fx.seed("discount", values({{"id", 5}, {"uuid", "d5"}, {"percent", 1000}})));
        QVERIFY(fx.seed("order", values({{"uuid", BaseOrder}, {"shift_uuid", "s1"}})));
        QVERIFY(fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", BaseOrder},
                                           {"type", "full"}, {"discount_base_percent", 1000}})));
        QVERIFY(fx.seed("receipt", values({{"uuid", "r-paid"}, {"order_uuid", BaseOrder},
                                           {"type", "full"}, {"is_paid", 1}})));
        QVERIFY(fx.seed("receipt_item", values({{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                                {"quantity", 1}, {"menu_price", 300},
                                                {"created_at", 1}, {"updated_at", 1}})));
        QVERIFY(fx.seed("receipt_item", values({{"uuid", "p1"}, {"receipt_uuid", "r-paid"},
                                                {"menu_id", 1}, {"quantity", 1}, {"menu_price", 300},
                                                {"discount_id", 5}, {"discount_amount", 30},
                                                {"price", 270}, {"total", 270}, {"created_at", 2},
                                                {"updated_at", 1}})));
        QVERIFY(fx.loadModels());
        fx.select(BaseOrder);

        OrderSnapshot result;
        ReceiptItem given;
        BaseProbeFlow flow(fx, [&](BaseProbeFlow &base, FlowFrame &) {
            for (const ReceiptItem &item : base.storedItems()) {
                if (item.uuid == QLatin1String("p1"))
                    given = item;
            }
            given.set_discount_parent_receipt_item_uuid(QStringLiteral("i1"));
            result = base.recalcOrderDiscounts({given}, {});
        });
        QVERIFY(!flow.runAndWait().isFailure());
        QCOMPARE(given.uuid, QStringLiteral("p1"));
        QCOMPARE(result.items.size(), 2);
        const ReceiptItem &paid = result.items.at(1);
        QCOMPARE(paid.uuid, QStringLiteral("p1"));
        QVERIFY(paid.isSame(given));
        QCOMPARE(paid.updated_at, given.updated_at);
        QCOMPARE(paid.changed_mask, given.changed_mask);
        const ReceiptItem &open = result.items.at(0);
        QCOMPARE(open.discount_amount, 0);
        QCOMPARE(open.discount_receipt, 30);
    }

    void deleteEmptyReceipt_data()
    {
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<bool>("liveItemLeft");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("receipts"); // size of the list afterwards
        QTest::newRow("a live item keeps the receipt") << "r1" << true << true << false << 1;
        QTest::newRow("only deleted items: the given receipt is marked") << "r1" << false << true << true << 1;
        QTest::newRow("a stored receipt not given is loaded and marked") << "r1" << false << false << true << 1;
        QTest::newRow("a receipt neither given nor stored changes nothing") << "r-none" << false << false << false << 0;
    }

    void deleteEmptyReceipt()
    {
        QFETCH(QString, receipt);
        QFETCH(bool, liveItemLeft);
        QFETCH(bool, given);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedBaseOrder(fx));
        QVERIFY(fx.db.exec("UPDATE receipt SET discount_amount = 40 WHERE uuid = 'r1'"));
        fx.select(BaseOrder);
        bool deleted = false;
        QList<Receipt> receipts;
        BaseProbeFlow flow(fx, [&](BaseProbeFlow &base, FlowFrame &) {
            QList<ReceiptItem> items = base.storedItems();
            for (ReceiptItem &item : items) {
                if (!liveItemLeft || item.uuid == "i1")
                    item.set_deleted_at(5);
            }
            if (given)
                receipts = base.storedReceipts();
            deleted = base.deleteEmptyReceipt(receipt, 77, items, receipts);
        });
        QVERIFY(!flow.runAndWait().isFailure());
        QTEST(deleted, "deleted");
        QTEST(int(receipts.size()), "receipts");
        if (deleted) {
            QCOMPARE(receipts.first().deleted_at, qlonglong(77));
            QCOMPARE(receipts.first().updated_at, qlonglong(77));
            QCOMPARE(receipts.first().discount_amount, 0);
            const QJsonObject body = receipts.first().toChangedJson();
            QVERIFY(body.contains("deleted_at") && body.contains("discount_amount"));
        } else if (given) {
            QCOMPARE(receipts.first().deleted_at, qlonglong(0));
        }
    }

    // Modifier rows moved to another item are priced for its quantity:
    // "change" rows follow it, others keep their base price, and a sub-free
    // alternative below 0 steps costs nothing, as the recipe flow priced it
    // (never less than nothing).
    void recalcRecipeChanges()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedBaseOrder(fx));
        QVERIFY(fx.seed("recipe_change", values({{"id", 1}, {"type", "change"}})));
        QVERIFY(fx.seed("recipe_change", values({{"id", 2}, {"type", "add"}})));
        QVERIFY(fx.seed("recipe_change_to", values({{"id", 11}, {"recipe_change_id", 1}})));
        QVERIFY(fx.seed("recipe_change_to", values({{"id", 12}, {"recipe_change_id", 2}})));
        QVERIFY(fx.seed("recipe_change_to", values({{"id", 13}, {"recipe_change_id", 2},
                                                    {"is_sub_free", 1}})));
        const auto change = [&fx](const char *uuid, int target, int base, double quantity,
                                  bool removed, qint64 deletedAt) {
            QVariantMap row = values({{"uuid", uuid}, {"receipt_item_uuid", "i1"},
                                      {"recipe_change_to_id", target}, {"base_price", base},
                                      {"price", base}, {"quantity", quantity}, {"total", 1},
                                      {"discount_amount", 9}, {"is_removed", removed}});
            if (deletedAt)
                row.insert("deleted_at", deletedAt);
            return fx.seed("receipt_item_recipe_change", row);
        };
        QVERIFY(change("c-change", 11, 100, 2, false, 0));
        QVERIFY(change("c-add", 12, 100, 2, false, 0));
        QVERIFY(change("c-removed", 12, 70, 0, true, 0));
        QVERIFY(change("c-deleted", 11, 100, 2, false, 3));
        QVERIFY(change("c-subfree", 13, 50, -1, false, 0));
        fx.select(BaseOrder);

        QPair<QList<ReceiptItemRecipeChange>, int> result;
        QPair<QList<ReceiptItemRecipeChange>, int> none;
        BaseProbeFlow flow(fx, [&](BaseProbeFlow &base, FlowFrame &) {
            ReceiptItem target = baseItem("i-new", 0);
            target.quantity = 3;
            result = base.recalcRecipeChanges(target, "i1");
            none = base.recalcRecipeChanges(target, "i2");
        });
        QVERIFY(!flow.runAndWait().isFailure());
        QMap<QString, ReceiptItemRecipeChange> byUuid;
        for (const ReceiptItemRecipeChange &row : result.first)
            byUuid.insert(row.uuid, row);
        QCOMPARE(byUuid.keys(), (QStringList{"c-add", "c-change", "c-removed", "c-subfree"}));
        QCOMPARE(byUuid["c-change"].price, 300);
        QCOMPARE(byUuid["c-change"].total, 600);
        QCOMPARE(byUuid["c-change"].receipt_item_uuid, QStringLiteral("i-new"));
        QCOMPARE(byUuid["c-change"].discount_amount, 0);
        QCOMPARE(byUuid["c-add"].price, 100);
        QCOMPARE(byUuid["c-add"].total, 200);
        QCOMPARE(byUuid["c-subfree"].price, 0);
        QCOMPARE(byUuid["c-subfree"].total, 0);
        QCOMPARE(byUuid["c-subfree"].discount_amount, 0);
        QCOMPARE(byUuid["c-removed"].receipt_item_uuid, QStringLiteral("i1")); // copied unchanged
        QCOMPARE(byUuid["c-removed"].discount_amount, 9);
        QCOMPARE(result.second, 800);
        QVERIFY(none.first.isEmpty());
        QCOMPARE(none.second, 0);
    }
};

VX4_REGISTER_TEST(TestChangeReceiptItem)
#include "tst_ichangereceiptitem.moc"
