#include "itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {
using SeedRows::values;

const QString PriceOrder = QStringLiteral("00000000-0000-4000-8000-0000000000f1");

// PriceOrder with receipt r1; menu 1 at 300 (free price), menu 2 at 300;
// alternatives 11 ("change"), 12 ("add"), 13 ("add", sub-free).
struct PriceFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    PriceFixture()
    {
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 300}, {"is_free_price", 1},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 300},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("recipe_change", values({{"id", 1}, {"type", "change"}}))
            && fx.seed("recipe_change", values({{"id", 2}, {"type", "add"}}))
            && fx.seed("recipe_change_to", values({{"id", 11}, {"recipe_change_id", 1}}))
            && fx.seed("recipe_change_to", values({{"id", 12}, {"recipe_change_id", 2}}))
            && fx.seed("recipe_change_to", values({{"id", 13}, {"recipe_change_id", 2},
                                                   {"is_sub_free", 1}}))
            && fx.seed("nomenclature", values({{"id", 5}, {"uuid", "n5"}, {"created_at", 1},
                                               {"updated_at", 1}}))
            && fx.seed("recipe", values({{"id", 6}, {"uuid", "rc6"}}))
            && fx.seed("order", values({{"uuid", PriceOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", PriceOrder}, {"type", "full"}}))
            && fx.loadModels();
        fx.select(PriceOrder);
    }

    bool item(const char *uuid, QVariantMap extra = {}) const
    {
        QVariantMap row = values({{"uuid", uuid}, {"receipt_uuid", "r1"}, {"menu_id", 2},
                                  {"quantity", 2.0}, {"menu_price", 300}, {"price", 300},
                                  {"total", 600}, {"created_at", 1}, {"updated_at", 1}});
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        return fx.seed("receipt_item", row);
    }
};

QJsonObject recipeArgs(const QString &item, const QJsonArray &entries)
{
    return {{"receipt_item_uuid", item}, {"mod_items", QJsonObject{{"modItems", entries}}}};
}

QJsonObject entry(int target, double qty, int price)
{
    return {{"recipeChangeToId", target}, {"qty", qty}, {"price", price}};
}
}

// Bringing one item's modifier rows in line with the list the user sent.
class TestReceiptItemRecipeFlow : public QObject
{
    Q_OBJECT

private slots:
    void pricesTheItemFromItsRows_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("row");  // price|total
        QTest::addColumn<QString>("item"); // price|total
        QTest::newRow("a change alternative follows the quantity") << 11 << "100|100" << "350|700";
        QTest::newRow("another alternative keeps its price") << 12 << "50|50" << "325|650";
    }

    void pricesTheItemFromItsRows()
    {
        QFETCH(int, target);
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a"));
        const FlowResult result =
            p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", {entry(target, 1, 50)}));
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));
        QTEST(p.fx.scalar("SELECT price || '|' || total FROM receipt_item_recipe_change").toString(), "row");
        QTEST(p.fx.scalar("SELECT price || '|' || total FROM receipt_item").toString(), "item");
        QCOMPARE(p.fx.scalar("SELECT is_recipe_change FROM receipt_item").toInt(), 1);
    }

    // The same list again changes nothing; a row the list omits is
    // soft-deleted and no longer priced.
    void keepsMatchingRowsAndDeletesOmittedOnes()
    {
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a"));
        const QJsonArray both{entry(12, 1, 50),
                              QJsonObject{{"isRemoved", true}, {"remove_nomenclature_recipe_id", 6},
                                          {"remove_nomenclature_id", 5}}};
        QVERIFY(!p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", both)).isFailure());
        QCOMPARE(p.fx.count("receipt_item_recipe_change"), 2);
        const int journalled = int(p.fx.journal().size());

        QVERIFY(!p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", both)).isFailure());
        QCOMPARE(p.fx.journal().size(), journalled);
        QCOMPARE(p.fx.count("receipt_item_recipe_change"), 2);

        QVERIFY(!p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", {both.at(1)})).isFailure());
        QCOMPARE(p.fx.count("receipt_item_recipe_change", "deleted_at IS NOT NULL AND is_removed = 0"), 1);
        QCOMPARE(p.fx.count("receipt_item_recipe_change", "deleted_at IS NULL"), 1);
        QCOMPARE(p.fx.scalar("SELECT price || '|' || total FROM receipt_item").toString(),
                 QStringLiteral("300|600"));
    }

    void aSubFreeAlternativeBelowZeroCostsNothing()
    {
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a"));
        QVERIFY(!p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", {entry(13, -1, 50)}))
                     .isFailure());
        QCOMPARE(p.fx.scalar("SELECT price || '|' || total || '|' || discount_amount "
                             "FROM receipt_item_recipe_change").toString(),
                 QStringLiteral("0|0|0"));
    }

    // An entry that names nothing known matches no stored row of the other
    // kind: a removal of an unknown ingredient leaves a replacement row as it
    // is, a replacement by an unknown alternative keeps no removal row.
    void anEntryMatchesOnlyRowsOfItsKind_data()
    {
        QTest::addColumn<bool>("storedRemoval");
        QTest::addColumn<QJsonObject>("unknown");
        QTest::addColumn<QString>("stored"); // to_id|is_removed|deleted, after the run
        QTest::newRow("a removal of an unknown ingredient beside a replacement row")
            << false
            << QJsonObject{{"isRemoved", true}, {"remove_nomenclature_recipe_id", 99},
                           {"remove_nomenclature_id", 98}}
            << "12|0|live";
        QTest::newRow("a replacement by an unknown alternative beside a removal row")
            << true << entry(99, 1, 50) << "0|1|deleted";
    }

    void anEntryMatchesOnlyRowsOfItsKind()
    {
        QFETCH(bool, storedRemoval);
        QFETCH(QJsonObject, unknown);
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a", values({{"is_recipe_change", 1}})));
        const QVariantMap stored =
            storedRemoval ? values({{"is_removed", 1}, {"removed_nomenclature_uuid", "n5"},
                                    {"removed_nomenclature_recipe_uuid", "rc6"}})
                          : values({{"recipe_change_to_id", 12}, {"quantity", 1.0},
                                    {"base_price", 50}, {"price", 50}, {"total", 50}});
        QVariantMap row = values({{"uuid", "seed-row"}, {"receipt_item_uuid", "seed-a"},
                                  {"created_at", 1}, {"updated_at", 1}});
        row.insert(stored);
        QVERIFY(p.fx.seed("receipt_item_recipe_change", row));
        // The replacement row is sent again as it is; the removal row is not.
        QJsonArray entries{unknown};
        if (!storedRemoval)
            entries.prepend(entry(12, 1, 50));

        const FlowResult result =
            p.fx.run("change_receipt_item_recipe", recipeArgs("seed-a", entries));
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));
        QTEST(p.fx.scalar("SELECT IFNULL(recipe_change_to_id, 0) || '|' || IFNULL(is_removed, 0) || '|' || "
                          "IIF(deleted_at IS NULL, 'live', 'deleted') "
                          "FROM receipt_item_recipe_change WHERE uuid = 'seed-row'")
                  .toString(),
              "stored");
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("description");
        QTest::newRow("an unknown item") << "nothing" << "Позиция не найдена";
        QTest::newRow("a deleted item") << "seed-gone" << "Позиция не найдена";
        QTest::newRow("a paid order") << "seed-a" << "Заказ оплачен";
    }

    void refusals()
    {
        QFETCH(QString, item);
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a"));
        QVERIFY(p.item("seed-gone", values({{"deleted_at", 5}})));
        if (QString(QTest::currentDataTag()).contains("paid")) {
            QVERIFY(p.fx.db.exec("UPDATE `order` SET is_paid = 1"));
            p.fx.select(PriceOrder);
        }
        const FlowResult result =
            p.fx.run("change_receipt_item_recipe", recipeArgs(item, {entry(12, 1, 50)}));
        QCOMPARE(result.first(), QStringLiteral("Невозможно изменить заказ!"));
        QTEST(result.second(), "description");
        QCOMPARE(p.fx.count("receipt_item_recipe_change"), 0);
        QCOMPARE(p.fx.journal(), QStringList());
    }
};

// A typed-in menu price on chosen items, all or none.
class TestFreePriceItemFlow : public QObject
{
    Q_OBJECT

private slots:
    void appliesOrRefusesThePrice_data()
    {
        QTest::addColumn<int>("named");  // menu of the item named by "uuid"
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("minPrice"); // of the second chosen item
        QTest::addColumn<QString>("description"); // empty: applied
        const QString zero = "Свободная цена не может быть нулевой";
        const QString floor = "Цена ниже минимальной цены маркированного товара";
        QTest::newRow("0 for a free-price menu item") << 1 << QJsonValue(0) << 0 << zero;
        QTest::newRow("0 for another menu item") << 2 << QJsonValue(0) << 0 << "";
        QTest::newRow("a fraction reads as 0") << 1 << QJsonValue(150.5) << 0 << zero;
        QTest::newRow("the minimum price itself") << 2 << QJsonValue(120) << 120 << "";
        QTest::newRow("one below the minimum price, for all items") << 2 << QJsonValue(119) << 120
                                                                    << floor;
        QTest::newRow("a negative value") << 2 << QJsonValue(-1) << 0 << floor;
    }

    void appliesOrRefusesThePrice()
    {
        QFETCH(int, named);
        QFETCH(QJsonValue, value);
        QFETCH(int, minPrice);
        QFETCH(QString, description);
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a", values({{"menu_id", named}, {"quantity", 1.0}})));
        QVERIFY(p.item("seed-b", values({{"quantity", 1.0}, {"min_price", minPrice}, {"created_at", 2}})));
        const FlowResult result = p.fx.run("change_free_price_item",
                                           {{"uuid", "seed-a"}, {"value", value},
                                            {"uuids_array", QJsonArray{"seed-a", "seed-b"}}});
        QCOMPARE(result.second(), description);
        if (!description.isEmpty()) {
            QCOMPARE(result.first(), QStringLiteral("Невозможно применить цену"));
            QCOMPARE(p.fx.count("receipt_item", "menu_price = 300"), 2);
            QCOMPARE(p.fx.journal(), QStringList());
            return;
        }
        QCOMPARE(p.fx.count("receipt_item", "menu_price = " + QString::number(value.toInt())), 2);
    }

    void pricesByQuantityAndRecipe()
    {
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a", values({{"quantity", 2.5}, {"recipe_price", 30}})));
        QVERIFY(!p.fx.run("change_free_price_item", {{"uuid", "seed-a"}, {"value", 100},
                                                     {"uuids_array", QJsonArray{"seed-a"}}})
                     .isFailure());
        QCOMPARE(p.fx.scalar("SELECT menu_price || '|' || price || '|' || total FROM receipt_item")
                     .toString(),
                 QStringLiteral("100|130|325"));
        const QJsonObject body = p.fx.journalBody("seed-a");
        QCOMPARE(body.value("menu_price").toInt(), 100);
        QCOMPARE(body.value("total").toInt(), 325);
    }

    void aPriceThatDoesNotFitIsRefused()
    {
        PriceFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.item("seed-a", values({{"quantity", 1e6}})));
        const FlowResult result = p.fx.run("change_free_price_item",
                                           {{"uuid", "seed-a"}, {"value", 2000000000},
                                            {"uuids_array", QJsonArray{"seed-a"}}});
        QCOMPARE(result.first(), QStringLiteral("Невозможно применить цену"));
        QCOMPARE(result.second(), QStringLiteral("Некорректное значение"));
    }
};

VX4_REGISTER_TEST(TestReceiptItemRecipeFlow)
VX4_REGISTER_TEST(TestFreePriceItemFlow)
#include "tst_receiptitempriceflows.moc"
