#include "logic/receiptitemlogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include <QtTest>

namespace {
QStringList uuids(const QList<ReceiptItem> &items)
{
    QStringList list;
    for (const ReceiptItem &item : items)
        list << item.uuid;
    return list;
}
}

// Receipt items by uuid, by list, by discount parent and by marking code.
class TestReceiptItemLogic : public QObject
{
    Q_OBJECT

private slots:
    void isContainsCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("contained");
        QTest::newRow("live sold item") << "sold" << true;
        QTest::newRow("only on a deleted item") << "deleted" << false;
        QTest::newRow("only on a return item") << "on-return" << false;
        QTest::newRow("sold item returned by a live item") << "returned" << false;
        QTest::newRow("sold item whose return was deleted") << "return-undone" << true;
        QTest::newRow("code with an apostrophe") << "ab'c" << true;
        QTest::newRow("apostrophe that would widen the match") << "x' OR '1'='1" << false;
        QTest::newRow("unknown code") << "nothing" << false;
    }

    void isContainsCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, contained);
        OrderLogicDb db;
        QVERIFY(db.item(QStringLiteral("s"), QStringLiteral("r"), row({{"markcode", "sold"}})));
        QVERIFY(db.item(QStringLiteral("q"), QStringLiteral("r"), row({{"markcode", "ab'c"}})));
        QVERIFY(db.item(QStringLiteral("d"), QStringLiteral("r"), row({{"markcode", "deleted"}, {"deleted_at", 1}})));
        QVERIFY(db.item(QStringLiteral("ret"), QStringLiteral("r"),
                        row({{"markcode", "on-return"}, {"return_uuid", "elsewhere"}})));
        QVERIFY(db.item(QStringLiteral("t"), QStringLiteral("r"), row({{"markcode", "returned"}})));
        QVERIFY(db.item(QStringLiteral("t-back"), QStringLiteral("r"), row({{"return_uuid", "t"}})));
        QVERIFY(db.item(QStringLiteral("u"), QStringLiteral("r"), row({{"markcode", "return-undone"}})));
        QVERIFY(db.item(QStringLiteral("u-back"), QStringLiteral("r"), row({{"return_uuid", "u"}, {"deleted_at", 2}})));
        QCOMPARE(awaited(ReceiptItemLogic(QString()).isContainsCode(code)), contained);
    }

    void itemsByUuidAndParent()
    {
        OrderLogicDb db;
        QVERIFY(db.menu(1, row({{"nomenclature_id", 6}})));
        QVERIFY(db.item(QStringLiteral("a"), QStringLiteral("r"), row({{"created_at", 1}, {"menu_id", 1}})));
        QVERIFY(db.item(QStringLiteral("b"), QStringLiteral("r"), row({{"created_at", 2}, {"deleted_at", 5}})));
        QVERIFY(db.item(QStringLiteral("child"), QStringLiteral("r"), row({{"discount_parent_receipt_item_uuid", "a"}})));
        QVERIFY(db.item(QStringLiteral("child-gone"), QStringLiteral("r"),
                        row({{"discount_parent_receipt_item_uuid", "b"}, {"deleted_at", 1}})));
        QVERIFY(db.item(QStringLiteral("back"), QStringLiteral("r"), row({{"return_uuid", "a"}, {"menu_id", 99}})));
        const ReceiptItemLogic none{QString()};

        QCOMPARE(uuids(awaited(none.listByUuids({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("zz")}))),
                 (QStringList{"b", "a"})); // deleted too, newest first
        QVERIFY(awaited(none.listByUuids({})).isEmpty());
        QCOMPARE(uuids(awaited(none.itemsByDiscountParentUuids({QStringLiteral("a"), QStringLiteral("b")}))),
                 QStringList{"child"});
        QCOMPARE(awaited(none.byReturnItem(QStringLiteral("a"))).uuid, QStringLiteral("back"));
        QCOMPARE(awaited(ReceiptItemLogic(QStringLiteral("b")).item()).uuid, QStringLiteral("b"));
        QCOMPARE(awaited(ReceiptItemLogic(QStringLiteral("a")).nomenclatureId()), 6);
        QCOMPARE(awaited(ReceiptItemLogic(QStringLiteral("back")).nomenclatureId()), 0); // menu gone
        QVERIFY(awaited(ReceiptItemLogic(QStringLiteral("a")).kegAction()).uuid.isEmpty());
    }

    void recipeChangesAreLiveOnly()
    {
        OrderLogicDb db;
        QVERIFY(db.insert(QStringLiteral("receipt_item_recipe_change"), row({{"uuid", "c1"}, {"receipt_item_uuid", "a"}})));
        QVERIFY(db.insert(QStringLiteral("receipt_item_recipe_change"),
                          row({{"uuid", "c2"}, {"receipt_item_uuid", "a"}, {"deleted_at", 1}})));
        QVERIFY(db.insert(QStringLiteral("receipt_item_recipe_change"), row({{"uuid", "c3"}, {"receipt_item_uuid", "b"}})));
        const QList<ReceiptItemRecipeChange> changes =
            awaited(ReceiptItemLogic(QStringLiteral("a")).receiptItemRecipeChanges());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].uuid, QStringLiteral("c1"));
    }
};

VX4_REGISTER_TEST(TestReceiptItemLogic)
#include "tst_receiptitemlogic.moc"
