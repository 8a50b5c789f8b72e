#include "logic/orderlogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "constants/receiptconstants.h"

#include <QtTest>

namespace {
const QString O = QStringLiteral("o1");

QStringList uuids(const auto &entities)
{
    QStringList list;
    for (const auto &entity : entities)
        list << entity.uuid;
    list.sort();
    return list;
}

}

// The order's own rows, its items and receipts, and the advance money it
// can still set off.
class TestOrderLogic : public QObject
{
    Q_OBJECT

private slots:
    void itemsFollowReceiptTypeAndState()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        QVERIFY(db.order(QStringLiteral("other")));
        QVERIFY(db.receipt(QStringLiteral("full"), O, ReceiptType::FULL, row({{"is_paid", 1}})));
        QVERIFY(db.receipt(QStringLiteral("adv"), O, ReceiptType::ADVANCE));
        QVERIFY(db.receipt(QStringLiteral("gone"), O, ReceiptType::FULL, row({{"deleted_at", 5}})));
        QVERIFY(db.receipt(QStringLiteral("other-r"), QStringLiteral("other"), ReceiptType::FULL));
        QVERIFY(db.item(QStringLiteral("i1"), QStringLiteral("full"), row({{"menu_id", 7}, {"recipe_id", 1}})));
        QVERIFY(db.item(QStringLiteral("i2"), QStringLiteral("full"), row({{"menu_id", 7}, {"recipe_id", 2}})));
        QVERIFY(db.item(QStringLiteral("i3"), QStringLiteral("adv"), row({{"menu_id", 8}})));
        QVERIFY(db.item(QStringLiteral("i4"), QStringLiteral("full"), row({{"deleted_at", 9}})));
        // A live item of a deleted receipt still counts: only the item's own deletion is tested.
        QVERIFY(db.item(QStringLiteral("i5"), QStringLiteral("gone")));
        QVERIFY(db.item(QStringLiteral("i6"), QStringLiteral("other-r")));
        const OrderLogic logic(O);

        QCOMPARE(uuids(awaited(logic.items(QList<QString>{ReceiptType::FULL, ReceiptType::ADVANCE}))),
                 (QStringList{"i1", "i2", "i3", "i5"}));
        QCOMPARE(uuids(awaited(logic.items(QList<QString>{}))), QStringList());
        QCOMPARE(uuids(awaited(logic.items(ReceiptType::ADVANCE))), QStringList{"i3"});
        QCOMPARE(uuids(awaited(logic.items(ReceiptType::FULL, true))), (QStringList{"i1", "i2"}));
        QCOMPARE(uuids(awaited(logic.items(ReceiptType::FULL, false))), QStringList{"i5"});
        QCOMPARE(uuids(awaited(logic.itemsByMenuId(7, 0))), (QStringList{"i1", "i2"}));
        QCOMPARE(uuids(awaited(logic.itemsByMenuId(7, 2))), QStringList{"i2"});
        QCOMPARE(awaited(logic.receiptItemCount()), 4);
        QCOMPARE(awaited(logic.anyReceiptUuid(8)), QStringLiteral("adv"));
    }

    void itemsWithReceiptOfEmptyTypeMatchEmptyList()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        QVERIFY(db.receipt(QStringLiteral("untyped"), O, QStringLiteral("")));
        QVERIFY(db.item(QStringLiteral("i1"), QStringLiteral("untyped")));
        QCOMPARE(uuids(awaited(OrderLogic(O).items(QList<QString>{}))), QStringList{"i1"});
    }

    void notReturnedAndPromotionItems()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O, row({{"client_uuid", "c1"}})));
        QVERIFY(db.receipt(QStringLiteral("paid"), O, ReceiptType::FULL, row({{"is_paid", 1}})));
        QVERIFY(db.receipt(QStringLiteral("open"), O, ReceiptType::FULL));
        QVERIFY(db.receipt(QStringLiteral("ret"), O, ReceiptType::RETURN));
        QVERIFY(db.item(QStringLiteral("sold"), QStringLiteral("paid")));
        QVERIFY(db.item(QStringLiteral("returned"), QStringLiteral("paid")));
        QVERIFY(db.item(QStringLiteral("undone-return"), QStringLiteral("paid")));
        QVERIFY(db.item(QStringLiteral("open-item"), QStringLiteral("open")));
        QVERIFY(db.item(QStringLiteral("r1"), QStringLiteral("ret"), row({{"return_uuid", "returned"}})));
        QVERIFY(db.item(QStringLiteral("r2"), QStringLiteral("ret"),
                        row({{"return_uuid", "undone-return"}, {"deleted_at", 3}})));
        const OrderLogic logic(O);
        QCOMPARE(uuids(awaited(logic.notReturnItems({ReceiptType::FULL}))),
                 (QStringList{"open-item", "sold", "undone-return"}));
        // A client's order: only items of unpaid full receipts are promotion candidates.
        QCOMPARE(uuids(awaited(logic.promoItems())), QStringList{"open-item"});
        QVERIFY(db.exec(QStringLiteral("UPDATE `order` SET client_uuid = NULL")));
        QCOMPARE(awaited(logic.promoItems()).size(), 4);
    }

    void workAndAgeFlags()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        QVERIFY(db.order(QStringLiteral("empty")));
        QVERIFY(db.menu(1, row({{"department_id", 3}})));
        QVERIFY(db.menu(2, row({{"is_age_restricted", 1}})));
        QVERIFY(db.receipt(QStringLiteral("r"), O, ReceiptType::FULL));
        QVERIFY(db.item(QStringLiteral("kitchen"), QStringLiteral("r"), row({{"menu_id", 1}, {"in_work", 0}})));
        QVERIFY(db.item(QStringLiteral("beer"), QStringLiteral("r"), row({{"menu_id", 2}, {"deleted_at", 4}})));
        const OrderLogic logic(O);
        QCOMPARE(awaited(logic.haveItemsForWork()), true);
        QCOMPARE(awaited(logic.haveItemsInWork()), false);
        QCOMPARE(awaited(logic.haveIsAgeRestrictedMenus()), true); // deleted item counts
        QVERIFY(db.exec(QStringLiteral("UPDATE receipt_item SET in_work = 1")));
        QCOMPARE(awaited(logic.haveItemsForWork()), false);
        QCOMPARE(awaited(logic.haveItemsInWork()), true);
        QCOMPARE(awaited(OrderLogic(QStringLiteral("empty")).receiptItemCount()), 0);
        QCOMPARE(awaited(OrderLogic(QStringLiteral("empty")).haveItemsInWork()), false);
    }

    void kegsAndRecipeChangesOfItems()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        QVERIFY(db.receipt(QStringLiteral("r"), O, ReceiptType::FULL));
        QVERIFY(db.item(QStringLiteral("i1"), QStringLiteral("r"), row({{"id", 11}})));
        QVERIFY(db.item(QStringLiteral("i2"), QStringLiteral("r"), row({{"id", 12}})));
        QVERIFY(db.insert(QStringLiteral("keg"), row({{"uuid", "k1"}, {"id", 1}})));
        for (const char *item : {"i1", "i2"}) {
            QVERIFY(db.insert(QStringLiteral("keg_action"),
                              row({{"uuid", QStringLiteral("ka-%1").arg(item)}, {"keg_uuid", "k1"},
                                   {"type", "sale"}, {"receipt_item_uuid", item}})));
        }
        QVERIFY(db.insert(QStringLiteral("receipt_item_recipe_change"),
                          row({{"uuid", "ch1"}, {"id", 99}, {"receipt_item_uuid", "i1"}, {"price", 5}})));
        QVERIFY(db.insert(QStringLiteral("receipt_item_recipe_change"),
                          row({{"uuid", "ch2"}, {"receipt_item_uuid", "i1"}, {"deleted_at", 1}})));
        const OrderLogic logic(O);
        QCOMPARE(awaited(logic.kegActions()).size(), 2);
        QCOMPARE(uuids(awaited(logic.kegs())), (QStringList{"k1", "k1"}));
        const QList<ReceiptItemRecipeChange> changes = awaited(logic.receiptItemRecipeChange());
        QCOMPARE(changes.size(), 1);
        // The change's own columns win over the joined item's of the same name.
        QCOMPARE(changes[0].uuid, QStringLiteral("ch1"));
        QCOMPARE(changes[0].id, 99);
    }

    void receiptsOfOrder()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        QVERIFY(db.receipt(QStringLiteral("printed"), O, ReceiptType::FULL,
                           row({{"is_printed", 1}, {"shift_uuid", "s1"}})));
        QVERIFY(db.receipt(QStringLiteral("paid"), O, ReceiptType::FULL, row({{"is_paid", 1}})));
        QVERIFY(db.receipt(QStringLiteral("noshift"), O, ReceiptType::ADVANCE, row({{"shift_uuid", ""}})));
        QVERIFY(db.receipt(QStringLiteral("gone"), O, ReceiptType::FULL, row({{"deleted_at", 1}})));
        QVERIFY(db.payment(QStringLiteral("paid"), 100));
        QVERIFY(db.payment(QStringLiteral("paid"), 50, row({{"deleted_at", 1}})));
        QVERIFY(db.insert(QStringLiteral("receipt_fiscal"), row({{"uuid", "f1"}, {"receipt_uuid", "paid"}})));
        const OrderLogic logic(O);
        QCOMPARE(uuids(awaited(logic.receipts({ReceiptType::FULL, ReceiptType::ADVANCE}))),
                 (QStringList{"noshift", "paid", "printed"}));
        QCOMPARE(uuids(awaited(logic.currentReceipts(ReceiptType::FULL, true, false))), QStringList{"printed"});
        QCOMPARE(uuids(awaited(logic.currentReceipts(ReceiptType::FULL, false, true))), QStringList{"paid"});
        QCOMPARE(uuids(awaited(logic.receiptsWithoutShift())), QStringList{"noshift"});
        QCOMPARE(uuids(awaited(logic.receiptsFiscal(ReceiptType::FULL))), QStringList{"f1"});
        QCOMPARE(awaited(logic.listPayment(ReceiptType::FULL)).size(), 1);
        QCOMPARE(uuids(awaited(logic.listPayment(ReceiptType::FULL))),
                 uuids(awaited(logic.listPayment(QList<QString>{ReceiptType::FULL}))));
        QCOMPARE(awaited(logic.isClosedOrder()), false);
        QVERIFY(db.exec(QStringLiteral("UPDATE receipt SET is_paid = 1")));
        QCOMPARE(awaited(logic.isClosedOrder()), true);
        QCOMPARE(awaited(OrderLogic(QStringLiteral("no receipts")).isClosedOrder()), true);
    }

    void lastReceiptFiltersAndTies()
    {
        OrderLogicDb db;
        QVERIFY(db.order(O));
        auto ret = [&db](const char *uuid, QVariant legal, QVariant tax, int created) {
            return db.receipt(QString::fromLatin1(uuid), O, ReceiptType::RETURN,
                              row({{"legal_entity_uuid", legal}, {"taxation", tax}, {"created_at", created}}));
        };
        QVERIFY(ret("plain-old", QVariant(), QVariant(), 1));
        QVERIFY(ret("plain-first", QString(""), QVariant(), 5));
        QVERIFY(ret("plain-second", QVariant(), QString(""), 5));
        QVERIFY(ret("le", QStringLiteral("L'1"), QStringLiteral("osn"), 9));
        QVERIFY(ret("le-other-tax", QStringLiteral("L'1"), QStringLiteral("usn"), 10));
        const OrderLogic logic(O);
        QCOMPARE(awaited(logic.lastReceipt(ReceiptType::RETURN, {}, {})).uuid, QStringLiteral("plain-second"));
        QCOMPARE(awaited(logic.lastReceipt(ReceiptType::RETURN, QStringLiteral("L'1"), QStringLiteral("osn"))).uuid,
                 QStringLiteral("le"));
        QVERIFY(awaited(logic.lastReceipt(ReceiptType::RETURN, QStringLiteral("L'1"), {})).uuid.isEmpty());
        QVERIFY(awaited(logic.lastReceipt(ReceiptType::FULL, {}, {})).uuid.isEmpty());
    }

    // One order whose receipts exercise each branch of the offset sum.
    void advanceOffsetAmount_data()
    {
        QTest::addColumn<QString>("legalEntity");
        QTest::addColumn<QString>("taxation");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<int>("amount");
        // L1: advance 500 + pre-payment 200 - full F1's unpaid part 300
        //     - refund without items 50 + return of F1's items 120 less 20 paid out.
        QTest::newRow("settling another full receipt") << "L1" << "osn" << "F2" << 450;
        QTest::newRow("the settled receipt and returns of its items count nothing")
            << "L1" << "osn" << "F1" << 650;
        QTest::newRow("another legal entity's advances only") << "L2" << "osn" << "F2" << 1000;
        QTest::newRow("another taxation has none") << "L1" << "usn" << "F2" << 0;
        QTest::newRow("empty filters take receipts without legal entity") << "" << "" << "F2" << 70;
        QTest::newRow("more used than paid gives zero, not less") << "L3" << "osn" << "F2" << 0;
        QTest::newRow("unknown order has nothing") << "L9" << "osn" << "F2" << 0;
    }

    void advanceOffsetAmount()
    {
        QFETCH(QString, legalEntity);
        QFETCH(QString, taxation);
        QFETCH(QString, receipt);
        QFETCH(int, amount);
        OrderLogicDb db;
        QVERIFY(db.order(O));
        auto add = [&db](const char *uuid, const QString &type, const char *legal, int isPaid,
                         int paid, int total = 0, const QVariantMap &extra = {}) {
            QVariantMap values = row({{"is_paid", isPaid}, {"total_amount", total}, {"taxation", "osn"}});
            if (legal)
                values.insert(QStringLiteral("legal_entity_uuid"), QString::fromLatin1(legal));
            else
                values.insert(QStringLiteral("taxation"), QVariant());
            values = merged(values, extra);
            return db.receipt(QString::fromLatin1(uuid), O, type, values)
                   && (paid == 0 || db.payment(QString::fromLatin1(uuid), paid));
        };
        QVERIFY(add("A1", ReceiptType::ADVANCE, "L1", 1, 500));
        QVERIFY(add("P1", ReceiptType::PRE_PAYMENT, "L1", 1, 200));
        QVERIFY(add("A2", ReceiptType::ADVANCE, "L1", 0, 100));                         // unpaid
        QVERIFY(add("AD", ReceiptType::ADVANCE, "L1", 1, 999, 0, row({{"deleted_at", 1}})));
        QVERIFY(add("F1", ReceiptType::FULL, "L1", 1, 100));
        QVERIFY(db.item(QStringLiteral("f1-a"), QStringLiteral("F1"), row({{"total", 250}})));
        QVERIFY(db.item(QStringLiteral("f1-b"), QStringLiteral("F1"), row({{"total", 150}})));
        QVERIFY(db.item(QStringLiteral("f1-gone"), QStringLiteral("F1"), row({{"total", 900}, {"deleted_at", 1}})));
        QVERIFY(add("F2", ReceiptType::FULL, "L1", 0, 0));                              // unpaid
        QVERIFY(db.item(QStringLiteral("f2-a"), QStringLiteral("F2"), row({{"total", 1000}})));
        QVERIFY(add("R1", ReceiptType::RETURN, "L1", 1, 50));                           // refund
        QVERIFY(add("R2", ReceiptType::RETURN, "L1", 1, 20, 120));                      // returns F1's item
        QVERIFY(db.item(QStringLiteral("r2-a"), QStringLiteral("R2"), row({{"return_uuid", "f1-a"}, {"total", 120}})));
        QVERIFY(add("X", ReceiptType::ADVANCE, "L2", 1, 1000));
        QVERIFY(add("E", ReceiptType::ADVANCE, nullptr, 1, 70));
        QVERIFY(add("A3", ReceiptType::ADVANCE, "L3", 1, 100));
        QVERIFY(add("F3", ReceiptType::FULL, "L3", 1, 0));
        QVERIFY(db.item(QStringLiteral("f3-a"), QStringLiteral("F3"), row({{"total", 500}})));

        const QString order = legalEntity == QStringLiteral("L9") ? QStringLiteral("nothing") : O;
        QCOMPARE(awaited(OrderLogic(order).advanceOffsetAmount(legalEntity, taxation, receipt)), amount);
    }

    void advanceReceiptsStillCarryingMoney_data()
    {
        QTest::addColumn<qint64>("createdBefore");
        QTest::addColumn<QStringList>("listed");
        // A1 300 @10 and A2 200 @20; a refund of 300 @15 uses up A1 when it
        // counts; A3 was paid back in full by its own return; PP1 has no
        // items, PP2's only item was returned @30, PP3 keeps an item.
        QTest::newRow("refund counts: earliest advance used up")
            << qint64(100) << QStringList{"A2", "PP1", "PP3"};
        QTest::newRow("refund and return after the cut-off count nothing")
            << qint64(12) << QStringList{"A1", "A2", "PP1", "PP2", "PP3"};
    }

    void advanceReceiptsStillCarryingMoney()
    {
        QFETCH(qint64, createdBefore);
        QFETCH(QStringList, listed);
        OrderLogicDb db;
        QVERIFY(db.order(O));
        auto paid = [&db](const char *uuid, const QString &type, int created, int amount,
                          const QVariantMap &extra = {}) {
            QVariantMap values = row({{"is_paid", 1}, {"created_at", created}});
            values = merged(values, extra);
            return db.receipt(QString::fromLatin1(uuid), O, type, values)
                   && (amount == 0 || db.payment(QString::fromLatin1(uuid), amount));
        };
        QVERIFY(paid("A1", ReceiptType::ADVANCE, 10, 300));
        QVERIFY(paid("A2", ReceiptType::ADVANCE, 20, 200));
        QVERIFY(paid("A3", ReceiptType::ADVANCE, 25, 100));
        QVERIFY(paid("A3-back", ReceiptType::RETURN, 26, 100, row({{"return_uuid", "A3"}})));
        QVERIFY(paid("refund", ReceiptType::RETURN, 15, 300));
        QVERIFY(paid("PP1", ReceiptType::PRE_PAYMENT, 1, 10));
        QVERIFY(paid("PP2", ReceiptType::PRE_PAYMENT, 2, 10));
        QVERIFY(db.item(QStringLiteral("pp2-item"), QStringLiteral("PP2")));
        QVERIFY(paid("PP2-back", ReceiptType::RETURN, 30, 0));
        QVERIFY(db.item(QStringLiteral("pp2-back"), QStringLiteral("PP2-back"), row({{"return_uuid", "pp2-item"}})));
        QVERIFY(paid("PP3", ReceiptType::PRE_PAYMENT, 3, 10));
        QVERIFY(db.item(QStringLiteral("pp3-item"), QStringLiteral("PP3")));
        QVERIFY(paid("unpaid", ReceiptType::ADVANCE, 4, 50, row({{"is_paid", 0}})));

        QStringList got;
        for (const Receipt &receipt : awaited(OrderLogic(O).advanceReceipts({}, {}, createdBefore)))
            got << receipt.uuid;
        QStringList expected = listed;
        // Oldest first.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            static const QStringList byTime{"PP1", "PP2", "PP3", "A1", "A2"};
            return byTime.indexOf(a) < byTime.indexOf(b);
        });
        QCOMPARE(got, expected);
    }
};

VX4_REGISTER_TEST(TestOrderLogic)
#include "tst_orderlogic.moc"
