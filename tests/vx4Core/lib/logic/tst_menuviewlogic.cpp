#include "logic/menuviewlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// Positions 1 to 7 of one menu with an open order "o1"; see the expectations
// of each test for what every position stands for.
bool seedMenu(const ViewLogicDb &db)
{
    return db.insertAll({
        {"menu", {{"id", 1}, {"uuid", "m1"}, {"category_id", 7}, {"nomenclature_id", 10}, {"sort_position", 2}, {"kkt_payment_object_id", 1}}},
        {"menu", {{"id", 2}, {"uuid", "m2"}, {"is_bulk", 1}, {"sort_position", 1}}},
        {"menu", {{"id", 3}, {"uuid", "m3"}, {"category_id", 7}, {"nomenclature_id", 11}, {"sort_position", 2}}},
        {"menu", {{"id", 4}, {"uuid", "m4"}, {"is_active", 0}}},
        {"menu", {{"id", 5}, {"uuid", "m5"}, {"deleted_at", 9}}},
        {"menu", {{"id", 6}, {"uuid", "m6"}, {"category_id", 8}, {"nomenclature_id", 12}, {"sort_position", 3}}},
        {"menu", {{"id", 7}, {"uuid", "m7"}, {"nomenclature_id", 13}, {"sort_position", 4}}},
        {"nomenclature", {{"id", 10}, {"uuid", "n10"}, {"sale_specification", "keg_alcohol"}}},
        {"nomenclature", {{"id", 11}, {"uuid", "n11"}}},
        {"nomenclature", {{"id", 12}, {"uuid", "n12"}}},
        {"nomenclature", {{"id", 13}, {"uuid", "n13"}}},
        {"recipe", {{"id", 1}, {"uuid", "r1"}, {"nomenclature_id", 10}, {"deleted_at", 5}}},
        {"recipe", {{"id", 2}, {"uuid", "r2"}, {"nomenclature_id", 11}}},
        {"recipe", {{"id", 3}, {"uuid", "r3"}, {"nomenclature_id", 12}}},
        {"recipe", {{"id", 4}, {"uuid", "r4"}, {"nomenclature_id", 12}}},
        // Modifier group 100 covers category 7 except position 3, and
        // position 7; group 200 covers position 6 but has no usable modifier.
        {"recipe_change_group_rule", {{"id", 1}, {"recipe_change_group_id", 100}, {"include_menu_category_id", 7}}},
        {"recipe_change_group_rule", {{"id", 2}, {"recipe_change_group_id", 100}, {"exclude_menu_id", 3}}},
        {"recipe_change_group_rule", {{"id", 3}, {"recipe_change_group_id", 100}, {"include_menu_id", 7}}},
        {"recipe_change_group_rule", {{"id", 4}, {"recipe_change_group_id", 200}, {"include_menu_id", 6}}},
        {"recipe_change", {{"id", 1}, {"recipe_change_group_id", 100}, {"is_active", 1}}},
        {"recipe_change", {{"id", 2}, {"recipe_change_group_id", 200}, {"is_active", 0}}},
        {"recipe_change", {{"id", 3}, {"recipe_change_group_id", 200}, {"is_active", 1}, {"deleted_at", 4}}},
        {"kkt_payment_object", {{"id", 1}, {"system_code", "33"}}},
        // Two kegs of position 1 on taps, one off tap, one deleted.
        {"keg", {{"uuid", "k1"}, {"menu_id", 1}, {"tap_id", 1}, {"quantity", 50}, {"used_quantity", 10}}},
        {"keg", {{"uuid", "k2"}, {"menu_id", 1}, {"tap_id", 2}, {"quantity", 30}, {"used_quantity", 5}}},
        {"keg", {{"uuid", "k3"}, {"menu_id", 1}, {"tap_id", QVariant()}, {"quantity", 100}}},
        {"keg", {{"uuid", "k4"}, {"menu_id", 1}, {"tap_id", 3}, {"quantity", 1000}, {"deleted_at", 3}}},
        {"receipt", {{"uuid", "r1"}, {"order_uuid", "o1"}}},
        {"receipt", {{"uuid", "r2"}, {"order_uuid", "o1"}, {"type", "advance"}, {"is_paid", 1}}},
        {"receipt", {{"uuid", "r3"}, {"order_uuid", "o2"}}},
        {"receipt_item", {{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 1}}},
        {"receipt_item", {{"uuid", "i2"}, {"receipt_uuid", "r1"}, {"menu_id", 1}}},
        {"receipt_item", {{"uuid", "i3"}, {"receipt_uuid", "r1"}, {"menu_id", 2}}},
        {"receipt_item", {{"uuid", "i4"}, {"receipt_uuid", "r1"}, {"menu_id", 3}, {"deleted_at", 2}}},
        {"receipt_item", {{"uuid", "i5"}, {"receipt_uuid", "r1"}, {"menu_id", 3}, {"return_uuid", "back"}}},
        {"receipt_item", {{"uuid", "i6"}, {"receipt_uuid", "r2"}, {"menu_id", 3}}},
        {"receipt_item", {{"uuid", "i7"}, {"receipt_uuid", "r3"}, {"menu_id", 3}}},
        // N+1: group g1 holds position 1; three bought discounts of g1 (two
        // with the same quantity), a deleted one, a reward discount of g1.
        // Position 3 is a bought item of d25 directly, position 6 a reward
        // of d26 directly.
        {"menu_group_rule", {{"uuid", "rule1"}, {"menu_uuid", "m1"}, {"owner_uuid", "g1"}}},
        {"menu_group_rule", {{"uuid", "rule2"}, {"menu_uuid", "m3"}, {"owner_uuid", "d25"}, {"owner_type", "discount"}}},
        {"menu_group_rule", {{"uuid", "rule3"}, {"menu_uuid", "m6"}, {"owner_uuid", "d26"}, {"owner_type", "n_plus_one_reward"}}},
        {"discount", {{"id", 21}, {"uuid", "d21"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 3}}},
        {"discount", {{"id", 22}, {"uuid", "d22"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 2}}},
        {"discount", {{"id", 23}, {"uuid", "d23"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 3}}},
        {"discount", {{"id", 27}, {"uuid", "d27"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 1}, {"deleted_at", 1}}},
        {"discount", {{"id", 24}, {"uuid", "d24"}, {"reward_menu_group_uuid", "g1"}, {"n_plus_one_quantity", 6}}},
        {"discount", {{"id", 25}, {"uuid", "d25"}, {"n_plus_one_quantity", 5}}},
        {"discount", {{"id", 26}, {"uuid", "d26"}, {"n_plus_one_quantity", 8}}},
    });
}

QList<int> quantities(const MenuRow &row)
{
    QList<int> list;
    for (const QJsonValue &value : row.n_plus_one_quantities)
        list << value.toInt();
    return list;
}

MenuRow rowOf(const QList<MenuRow> &rows, int id)
{
    for (const MenuRow &row : rows) {
        if (row.id == id)
            return row;
    }
    return {};
}
}

// The menu screen's rows while an order is open.
class TestMenuViewLogic : public QObject
{
    Q_OBJECT

private slots:
    void listsActivePositionsInDisplayOrder()
    {
        ViewLogicDb db;
        QVERIFY(seedMenu(db));
        QList<int> ids;
        for (const MenuRow &row : MenuViewLogic().menuView(QStringLiteral("o1")).result())
            ids << row.id;
        QCOMPARE(ids, QList<int>({2, 1, 3, 6, 7}));
    }

    void aPositionWithTwoKegsCountsItsItemsOnce()
    {
        ViewLogicDb db;
        QVERIFY(seedMenu(db));
        const MenuRow beer = rowOf(MenuViewLogic().menuView(QStringLiteral("o1")).result(), 1);
        QCOMPARE(beer.count, 2);
        QCOMPARE(beer.keg_quantity, 80.0); // kegs on taps only, once per keg
        QCOMPARE(beer.keg_used_quantity, 15.0);
        QCOMPARE(beer.system_code, 33);
        QCOMPARE(beer.sale_specification, QStringLiteral("keg_alcohol"));
        QCOMPARE(beer.uuid, QStringLiteral("m1"));
        QVERIFY(beer.is_active);
    }

    void positionFacts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("countRecipe");
        QTest::addColumn<bool>("isMod");
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<bool>("haveDiscount");
        QTest::addColumn<bool>("haveRewards");

        QTest::newRow("grouped position: its category's modifiers, sorted distinct quantities, a reward")
            << 1 << 2 << 1 << true << QList<int>({2, 3}) << true << true;
        QTest::newRow("bulk position counts no items")
            << 2 << 0 << 0 << false << QList<int>() << false << false;
        QTest::newRow("excluded from its category's group; direct discount's quantity")
            << 3 << 1 << 1 << false << QList<int>({5}) << true << false;
        QTest::newRow("group without a usable modifier; direct reward")
            << 6 << 0 << 2 << false << QList<int>() << false << true;
        QTest::newRow("included by id but without any recipe")
            << 7 << 0 << 0 << false << QList<int>() << false << false;
    }

    void positionFacts()
    {
        QFETCH(int, id);
        ViewLogicDb db;
        QVERIFY(seedMenu(db));
        const MenuRow row = rowOf(MenuViewLogic().menuView(QStringLiteral("o1")).result(), id);
        QCOMPARE(row.id, id);
        QTEST(row.count, "count");
        QTEST(row.count_recipe, "countRecipe");
        QTEST(row.is_mod, "isMod");
        QTEST(quantities(row), "quantities");
        QTEST(row.have_discount, "haveDiscount");
        QTEST(row.have_rewards, "haveRewards");
    }

    void anOrderWithoutItemsCountsNothing_data()
    {
        QTest::addColumn<QString>("orderUuid");
        QTest::newRow("unknown order") << QStringLiteral("nope");
        QTest::newRow("empty uuid") << QString();
        QTest::newRow("an apostrophe stays inside the value") << QStringLiteral("o1' OR '1'='1");
    }

    void anOrderWithoutItemsCountsNothing()
    {
        QFETCH(QString, orderUuid);
        ViewLogicDb db;
        QVERIFY(seedMenu(db));
        const QList<MenuRow> rows = MenuViewLogic().menuView(orderUuid).result();
        QCOMPARE(rows.size(), 5);
        for (const MenuRow &row : rows)
            QCOMPARE(row.count, 0);
    }

    void aDiscountForAllPositionsReachesEveryPosition()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("menu", {{"id", 1}, {"uuid", "m1"}}));
        QVERIFY(db.insert("menu", {{"id", 2}, {"uuid", "m2"}}));
        QVERIFY(db.insert("menu_group_rule", {{"uuid", "rule1"}, {"menu_uuid", "m2"}, {"owner_uuid", "g1"}}));
        QVERIFY(db.insert("discount", {{"id", 1}, {"uuid", "all"}, {"is_to_all", 1}, {"n_plus_one_quantity", 4}}));
        QVERIFY(db.insert("discount", {{"id", 2}, {"uuid", "g"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 2.5}}));

        const QList<MenuRow> rows = MenuViewLogic().menuView(QString()).result();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].n_plus_one_quantities, QJsonArray({4}));
        QCOMPARE(rows[1].n_plus_one_quantities, QJsonArray({2.5, 4}));
        QVERIFY(rows[0].have_discount);
        QVERIFY(rows[1].have_discount);
    }
};

VX4_REGISTER_TEST(TestMenuViewLogic)
#include "tst_menuviewlogic.moc"
