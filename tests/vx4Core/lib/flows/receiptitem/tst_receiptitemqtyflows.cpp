#include "flows/receiptitem/upreceiptitemqtyflow.h"
#include "itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {
using SeedRows::values;

const QString QtyOrder = QStringLiteral("00000000-0000-4000-8000-0000000000e1");

// QtyOrder (shift s1) with receipt r1 ("full"); menu 1 sold by the piece at
// 200, menu 2 by measure; recipe 7 (150 per 0.4).
struct QtyFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    QtyFixture()
    {
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 200},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 1000}, {"is_bulk", 1},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("recipe", values({{"id", 7}, {"uuid", "rc7"}, {"price", 150},
                                         {"quantity_in", 0.4}}))
            && fx.seed("order", values({{"uuid", QtyOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", QtyOrder}, {"type", "full"}}))
            && fx.loadModels();
        User user;
        user.id = 42;
        fx.env.currentUser.set(user);
        fx.select(QtyOrder);
    }

    bool item(const char *uuid, QVariantMap extra = {}) const
    {
        QVariantMap row = values({{"uuid", uuid}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                  {"quantity", 1.0}, {"menu_price", 200}, {"price", 200},
                                  {"total", 200}, {"created_at", 1}, {"updated_at", 1}});
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        return fx.seed("receipt_item", row);
    }

    QStringList liveItems() const
    {
        return fx.rows("receipt_item", "quantity", "deleted_at IS NULL");
    }
};
}

// Raising, lowering and setting the quantity of a position.
class TestReceiptItemQtyFlows : public QObject
{
    Q_OBJECT

private slots:
    void upAddsUnitRowsWithTheirModifiers()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a", values({{"recipe_id", 7}, {"is_recipe_change", 1},
                                         {"comment", "hot"}})));
        QVERIFY(q.item("seed-b", values({{"created_at", 2}})));
        QVERIFY(q.fx.seed("receipt_item_recipe_change",
                          values({{"uuid", "seed-c1"}, {"receipt_item_uuid", "seed-a"},
                                  {"recipe_change_to_id", 11}, {"base_price", 30}, {"price", 30},
                                  {"quantity", 1.0}, {"total", 30}})));
        QVERIFY(q.fx.seed("receipt_item_recipe_change",
                          values({{"uuid", "seed-c2"}, {"receipt_item_uuid", "seed-a"},
                                  {"total", 99}, {"deleted_at", 5}})));
        const FlowResult result =
            q.fx.run("up_receipt_item_qty", {{"qty", 3.9}, {"uuids_array", QJsonArray{"seed-a", "seed-b"}}});
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));

        const QStringList added = q.fx.rows("receipt_item",
                                            "quantity, menu_id, recipe_id, recipe_price, price, "
                                            "total, comment, status, created_by, is_recipe_change",
                                            "uuid NOT LIKE 'seed%'");
        QCOMPARE(added.size(), 1); // 3.9 counts as 3
        const QString uuid = added.first().section('|', 0, 0);
        QCOMPARE(added.first().section('|', 1), QStringLiteral("1|1|7|375|605|605|hot|pending|42|1"));
        // The live modifier row is copied whole to the new row.
        QCOMPARE(q.fx.rows("receipt_item_recipe_change",
                           "receipt_item_uuid, recipe_change_to_id, base_price, total",
                           "uuid NOT LIKE 'seed%'")
                     .value(0)
                     .section('|', 1),
                 uuid + "|11|30|30");
        QCOMPARE(q.fx.count("receipt_item_recipe_change"), 3);
        QVERIFY(q.fx.journalBody(uuid).contains("menu_price"));
    }

    // A new unit takes the template's modifiers as a new dish would: priced
    // for its quantity of 1 ("change" rows follow it), holding no part of
    // the template's discount, which the unit does not have.
    void upPricesTheModifiersForOneUnit()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.fx.seed("recipe_change", values({{"id", 1}, {"type", "change"}})));
        QVERIFY(q.fx.seed("recipe_change_to", values({{"id", 11}, {"recipe_change_id", 1}})));
        QVERIFY(q.fx.loadModels());
        // Two units at 10 %: 400 and the modifier's 2 × 30, less 46.
        QVERIFY(q.item("seed-a", values({{"quantity", 2.0}, {"is_recipe_change", 1}, {"price", 207},
                                         {"total", 414}, {"discount_amount", 46},
                                         {"discount_base_percent", 1000.0}})));
        QVERIFY(q.fx.seed("receipt_item_recipe_change",
                          values({{"uuid", "seed-c1"}, {"receipt_item_uuid", "seed-a"},
                                  {"recipe_change_to_id", 11}, {"base_price", 30}, {"price", 54},
                                  {"quantity", 1.0}, {"total", 54}, {"discount_amount", 6},
                                  {"discount_receipt_amount", 0}})));
        QCOMPARE(q.fx.brokenMoney(), QString());
        const FlowResult result =
            q.fx.run("up_receipt_item_qty", {{"qty", 2}, {"uuids_array", QJsonArray{"seed-a"}}});
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));

        QCOMPARE(q.fx.rows("receipt_item", "quantity, discount_amount, total", "uuid != 'seed-a'")
                     .value(0)
                     .section('|', 1),
                 QStringLiteral("1|0|230"));
        QCOMPARE(q.fx.rows("receipt_item_recipe_change",
                           "price, total, discount_amount, discount_receipt_amount", "uuid != 'seed-c1'")
                     .value(0)
                     .section('|', 1),
                 QStringLiteral("30|30|0|0"));
        QCOMPARE(q.fx.brokenMoney(), QString());
    }

    void upRefusesAndAddsNothingAtOrBelowTheCount_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("a quantity equal to the count commits without rows")
            << QJsonObject{{"qty", 2}, {"uuids_array", QJsonArray{"seed-a", "seed-b"}}} << "" << "";
        QTest::newRow("a quantity below the count commits without rows")
            << QJsonObject{{"qty", 1}, {"uuids_array", QJsonArray{"seed-a", "seed-b"}}} << "" << "";
        QTest::newRow("no uuids") << QJsonObject{{"qty", 3}} << "Нет позиций для увеличения" << "";
        QTest::newRow("an unknown template")
            << QJsonObject{{"qty", 3}, {"uuids_array", QJsonArray{"nothing"}}}
            << "Невозможно изменить заказ" << "Позиция не найдена";
        QTest::newRow("an item sold by measure")
            << QJsonObject{{"qty", 3}, {"uuids_array", QJsonArray{"seed-bulk"}}}
            << "Невозможно изменить заказ" << "Ошибка логики приложения";
        QTest::newRow("a negative quantity")
            << QJsonObject{{"qty", -1}, {"uuids_array", QJsonArray{"seed-a"}}}
            << "Невозможно изменить заказ" << "Некорректное количество";
    }

    void upRefusesAndAddsNothingAtOrBelowTheCount()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a"));
        QVERIFY(q.item("seed-b"));
        QVERIFY(q.item("seed-bulk", values({{"menu_id", 2}})));
        QSignalSpy changed(&q.fx.env, &AppEnv::tablesChanged);
        const FlowResult result = q.fx.run("up_receipt_item_qty", args);
        QTEST(result.first(), "message");
        QTEST(result.second(), "description");
        QCOMPARE(q.fx.count("receipt_item"), 3);
        QCOMPARE(q.fx.journal(), QStringList());
        if (message.isEmpty())
            QTRY_COMPARE(changed.count(), 1);
    }

    // The bound is checked before anything is read or built: a huge
    // quantity is refused at once, with nothing written. The refused rows
    // run with no order selected and name an item that does not exist, so a
    // flow that read (or built) anything first would refuse for the order or
    // the item instead.
    void upBoundsTheQuantity_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the bound is accepted") << double(UpReceiptItemQtyFlow::MAX_QTY) << true;
        QTest::newRow("one above the bound is refused")
            << double(UpReceiptItemQtyFlow::MAX_QTY + 1) << false;
        QTest::newRow("two billion is refused") << 2e9 << false;
    }

    void upBoundsTheQuantity()
    {
        QFETCH(double, qty);
        QFETCH(bool, accepted);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a"));
        const QString named = accepted ? QStringLiteral("seed-a") : QStringLiteral("no-such-item");
        if (!accepted)
            q.fx.select(QString());
        const FlowResult result =
            q.fx.run("up_receipt_item_qty", {{"qty", qty}, {"uuids_array", QJsonArray{named}}});
        if (accepted) {
            QVERIFY2(!result.isFailure(), qPrintable(result.second()));
            QCOMPARE(q.fx.count("receipt_item"), UpReceiptItemQtyFlow::MAX_QTY);
            return;
        }
        QCOMPARE(result.first(), QStringLiteral("Невозможно изменить заказ"));
        QCOMPARE(result.second(), QStringLiteral("Некорректное количество"));
        QCOMPARE(q.fx.count("receipt_item"), 1);
        QCOMPARE(q.fx.journal(), QStringList());
    }

    void downWritesOffOutOfWorkRowsFirst_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("inWork");
        QTest::addColumn<QStringList>("writtenOff");
        // Rows a..e, e the newest.
        const QStringList all{"seed-a", "seed-b", "seed-c", "seed-d", "seed-e"};
        QTest::newRow("two of five, newest out of work first")
            << 3.0 << all << QStringList{"seed-e"} << QStringList{"seed-c", "seed-d"};
        QTest::newRow("one row out of work, then the newest in work")
            << 3.0 << all << QStringList{"seed-b", "seed-c", "seed-d", "seed-e"}
            << QStringList{"seed-a", "seed-e"};
        QTest::newRow("2.5 of four rows writes off one")
            << 2.5 << all.mid(1) << QStringList() << QStringList{"seed-e"};
        QTest::newRow("an unknown uuid does not count")
            << 2.0 << QStringList{"seed-a", "seed-b", "nothing"} << QStringList()
            << QStringList();
        QTest::newRow("a quantity above the count writes off nothing")
            << 9.0 << all << QStringList() << QStringList();
    }

    void downWritesOffOutOfWorkRowsFirst()
    {
        QFETCH(double, qty);
        QFETCH(QStringList, named);
        QFETCH(QStringList, inWork);
        QFETCH(QStringList, writtenOff);
        QtyFixture q;
        QVERIFY(q.ready);
        const QStringList uuids{"seed-a", "seed-b", "seed-c", "seed-d", "seed-e"};
        for (int i = 0; i < uuids.size(); ++i)
            QVERIFY(q.item(qPrintable(uuids[i]), values({{"created_at", i + 1},
                                                          {"in_work", inWork.contains(uuids[i])}})));
        const FlowResult result = q.fx.run("down_receipt_item_qty",
                                           {{"qty", qty},
                                            {"uuids_array", QJsonArray::fromStringList(named)},
                                            {"reason_uuid", "reason-1"}});
        QVERIFY(!result.isFailure());
        QStringList expected;
        for (const QString &uuid : writtenOff)
            expected << uuid + "|reason-1|0";
        QCOMPARE(q.fx.rows("receipt_item", "warehouse_writeoff_reason_uuid, in_work",
                           "deleted_at IS NOT NULL"),
                 expected);
    }

    // Writing off a child of an N+1 group with a flag set: the parent loses
    // its discount and is priced again, its other children are detached.
    void downReleasesTheDiscountParent_data()
    {
        QTest::addColumn<bool>("isPromo");
        QTest::newRow("with the flag") << true;
        QTest::newRow("with both flags false the parent is untouched") << false;
    }

    void downReleasesTheDiscountParent()
    {
        QFETCH(bool, isPromo);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.fx.seed("discount", values({{"id", 9}, {"uuid", "d9"}, {"type", "n_plus_one"},
                                              {"n_plus_one_quantity", 2}})));
        QVERIFY(q.item("seed-parent", values({{"menu_id", 2}, {"menu_price", 200},
                                              {"recipe_price", 50}, {"discount_receipt", 10},
                                              {"discount_id", 9}, {"discount_uuid", "d9"},
                                              {"discount_amount", 150}, {"total", 100}})));
        QVERIFY(q.item("seed-child1", values({{"discount_parent_receipt_item_uuid", "seed-parent"}})));
        QVERIFY(q.item("seed-child2", values({{"discount_parent_receipt_item_uuid", "seed-parent"},
                                              {"created_at", 2}})));
        const FlowResult result = q.fx.run("down_receipt_item_qty",
                                           {{"qty", 0}, {"uuids_array", QJsonArray{"seed-child2"}},
                                            {"is_promo", isPromo}});
        QVERIFY(!result.isFailure());
        const QStringList parent =
            q.fx.rows("receipt_item", "COALESCE(discount_id, 0), COALESCE(discount_uuid, ''), "
                                      "discount_amount, total, price",
                      "uuid = 'seed-parent'");
        // The receipt records no discount, so the share seeded on the parent
        // goes; the discount it records stays (an id the list lacks keeps
        // its amount), priced per unit again.
        QCOMPARE(parent.value(0).section('|', 1),
                 isPromo ? QStringLiteral("0||0|250|250") : QStringLiteral("9|d9|150|100|100"));
        QCOMPARE(q.fx.scalar("SELECT COALESCE(discount_parent_receipt_item_uuid, '') FROM receipt_item "
                             "WHERE uuid = 'seed-child1'").toString(),
                 isPromo ? QString() : QStringLiteral("seed-parent"));
    }

    // The reward row and one of its source rows written off together: the
    // reward row is not loaded again live, so it stays written off.
    void downWritesOffTheRewardWithItsSource_data()
    {
        QTest::addColumn<bool>("otherSource");
        QTest::newRow("alone on the receipt: the receipt goes too") << false;
        QTest::newRow("another source row stays live, detached") << true;
    }

    void downWritesOffTheRewardWithItsSource()
    {
        QFETCH(bool, otherSource);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.fx.seed("discount", values({{"id", 9}, {"uuid", "d9"}, {"type", "n_plus_one"},
                                              {"n_plus_one_quantity", 2}})));
        QVERIFY(q.fx.loadModels());
        QVERIFY(q.item("seed-reward", values({{"discount_id", 9}, {"discount_uuid", "d9"},
                                              {"discount_amount", 200}, {"price", 0},
                                              {"total", 0}, {"created_at", 3}})));
        QVERIFY(q.item("seed-source", values({{"discount_parent_receipt_item_uuid", "seed-reward"},
                                              {"created_at", 2}})));
        if (otherSource)
            QVERIFY(q.item("seed-other", values({{"discount_parent_receipt_item_uuid", "seed-reward"}})));
        const FlowResult result = q.fx.run(
            "down_receipt_item_qty",
            {{"qty", 0}, {"uuids_array", QJsonArray{"seed-reward", "seed-source"}}, {"is_promo", true}});
        QVERIFY2(!result.isFailure(), qPrintable(result.second()));

        QCOMPARE(q.fx.rows("receipt_item", "COALESCE(discount_parent_receipt_item_uuid, '')",
                           "deleted_at IS NULL"),
                 otherSource ? QStringList{"seed-other|"} : QStringList());
        QCOMPARE(q.fx.count("receipt_item", "deleted_at IS NOT NULL"), 2);
        QVERIFY(q.fx.journalBody("seed-reward").value("deleted_at").toInteger() > 0);
        QCOMPARE(q.fx.count("receipt", "deleted_at IS NOT NULL"), otherSource ? 0 : 1);
    }

    void downDeletesTheEmptiedReceipt()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a"));
        QSignalSpy changed(&q.fx.env, &AppEnv::tablesChanged);
        QVERIFY(!q.fx.run("down_receipt_item_qty", {{"qty", 0}, {"uuids_array", QJsonArray{"seed-a"}}})
                     .isFailure());
        QCOMPARE(q.fx.count("receipt", "deleted_at IS NOT NULL AND uuid = 'r1'"), 1);
        QVERIFY(q.fx.journal().contains("receipt r1"));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<TableSet>(),
                 (TableSet{"receipt", "receipt_item", "receipt_item_recipe_change", "order"}));
    }

    void setReplacesTheRow()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a", values({{"menu_id", 2}, {"quantity", 0.5}, {"menu_price", 1000},
                                         {"comment", "dropped"}, {"markcode", "bWFyaw=="}})));
        QSignalSpy changed(&q.fx.env, &AppEnv::tablesChanged);
        QVERIFY(!q.fx.run("change_receipt_item_bulk_qty", {{"uuid", "seed-a"}, {"qty", 0.75}})
                     .isFailure());
        QCOMPARE(q.fx.count("receipt_item", "uuid = 'seed-a' AND deleted_at IS NOT NULL"), 1);
        QCOMPARE(q.fx.rows("receipt_item", "quantity, price, total, COALESCE(comment, ''), markcode",
                           "deleted_at IS NULL")
                     .value(0)
                     .section('|', 1),
                 QStringLiteral("0.75|1000|750||bWFyaw=="));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(changed.first().first().value<TableSet>().contains("order"));
    }

    void setZeroAnnouncesNoOrder()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a"));
        QVERIFY(q.item("seed-b"));
        QSignalSpy changed(&q.fx.env, &AppEnv::tablesChanged);
        QVERIFY(!q.fx.run("change_receipt_item_bulk_qty", {{"uuid", "seed-a"}, {"qty", 0}})
                     .isFailure());
        QCOMPARE(q.liveItems().size(), 1);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(!changed.first().first().value<TableSet>().contains("order"));
    }

    void setGivesTheDrawBackToTheKeg_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("used");
        QTest::newRow("0.5 to 1.0 leaves 20.5") << 1.0 << "" << 20.5;
        QTest::newRow("10.6 does not fit and keeps the keg") << 10.6
                                                            << "Объем больше, чем осталось в кеге" << 20.0;
    }

    void setGivesTheDrawBackToTheKeg()
    {
        QFETCH(double, qty);
        QFETCH(QString, message);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a", values({{"quantity", 0.5}})));
        QVERIFY(q.fx.seed("keg", values({{"uuid", "k1"}, {"quantity", 30.0}, {"used_quantity", 20.0}})));
        QVERIFY(q.fx.seed("keg_action", values({{"uuid", "seed-ka"}, {"keg_uuid", "k1"}, {"type", "sale"},
                                                {"quantity", 0.5}, {"receipt_item_uuid", "seed-a"}})));
        const FlowResult result =
            q.fx.run("change_receipt_item_bulk_qty", {{"uuid", "seed-a"}, {"qty", qty}});
        QCOMPARE(result.first(), message);
        QTEST(q.fx.scalar("SELECT used_quantity FROM keg").toDouble(), "used");
        if (!message.isEmpty()) {
            QCOMPARE(q.fx.count("keg_action"), 1);
            QCOMPARE(q.fx.count("receipt_item", "deleted_at IS NULL"), 1);
            return;
        }
        QCOMPARE(q.fx.count("keg_action", "uuid = 'seed-ka' AND deleted_at IS NOT NULL"), 1);
        const QString next = q.fx.scalar("SELECT uuid FROM receipt_item WHERE deleted_at IS NULL").toString();
        QCOMPARE(q.fx.rows("keg_action", "type, quantity, receipt_item_uuid", "deleted_at IS NULL")
                     .value(0).section('|', 1),
                 "sale|1|" + next);
    }

    // The same request twice: the second finds the row written off and
    // changes nothing, the keg's volume included.
    void setOnAWrittenOffRowIsRefused()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a", values({{"quantity", 0.5}})));
        QVERIFY(q.fx.seed("keg", values({{"uuid", "k1"}, {"quantity", 30.0}, {"used_quantity", 20.0}})));
        QVERIFY(q.fx.seed("keg_action", values({{"uuid", "seed-ka"}, {"keg_uuid", "k1"}, {"type", "sale"},
                                                {"quantity", 0.5}, {"receipt_item_uuid", "seed-a"}})));
        const QJsonObject args{{"uuid", "seed-a"}, {"qty", 1.0}};
        QVERIFY(!q.fx.run("change_receipt_item_bulk_qty", args).isFailure());
        const FlowResult again = q.fx.run("change_receipt_item_bulk_qty", args);
        QCOMPARE(again.values().size(), 2);
        QCOMPARE(again.first(), QStringLiteral("Невозможно изменить заказ"));
        QCOMPARE(again.second(), QStringLiteral("Позиция не найдена"));
        QCOMPARE(q.fx.scalar("SELECT used_quantity FROM keg").toDouble(), 20.5);
        QCOMPARE(q.liveItems().size(), 1);
        QCOMPARE(q.fx.count("keg_action", "deleted_at IS NULL"), 1);
    }

    // A child of a group that needs 3 going from 1 to 0.5 breaks the group.
    void setBreaksTheNPlusOneGroup()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.fx.seed("discount", values({{"id", 9}, {"uuid", "d9"}, {"type", "n_plus_one"},
                                              {"n_plus_one_quantity", 3}})));
        QVERIFY(q.item("seed-parent", values({{"menu_id", 2}, {"discount_id", 9},
                                              {"discount_amount", 200}, {"total", 100}})));
        for (const char *child : {"seed-c1", "seed-c2", "seed-c3"})
            QVERIFY(q.item(child, values({{"discount_parent_receipt_item_uuid", "seed-parent"}})));
        QVERIFY(!q.fx.run("change_receipt_item_bulk_qty", {{"uuid", "seed-c3"}, {"qty", 0.5}})
                     .isFailure());
        QCOMPARE(q.fx.rows("receipt_item", "COALESCE(discount_id, 0), total", "uuid = 'seed-parent'").value(0),
                 QStringLiteral("seed-parent|0|200"));
        QCOMPARE(q.fx.count("receipt_item", "discount_parent_receipt_item_uuid IS NOT NULL "
                                            "AND discount_parent_receipt_item_uuid != ''"),
                 0);
    }

    // An N+1 partner on a paid receipt (a paid pre-payment receipt, which
    // leaves the order open to changes) while r1 carries a receipt discount
    // of 10 %: lowering the unpaid row is accepted, and the paid receipt
    // with its rows stays exactly as it was paid: a paid reward keeps its
    // discount and its group, a paid source its link, and no discount of r1
    // is spread over them.
    void lowerBesideAPaidPartner_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("paidReward"); // else the paid row is the source
        QTest::newRow("writing off the reward of a paid source")
            << "down_receipt_item_qty"
            << QJsonObject{{"qty", 0}, {"uuids_array", QJsonArray{"seed-lowered"}}, {"is_promo", true}}
            << false;
        QTest::newRow("writing off a source of a paid reward")
            << "down_receipt_item_qty"
            << QJsonObject{{"qty", 0}, {"uuids_array", QJsonArray{"seed-lowered"}}, {"is_promo", true}}
            << true;
        QTest::newRow("setting a source of a paid reward below the group's count")
            << "change_receipt_item_bulk_qty" << QJsonObject{{"uuid", "seed-lowered"}, {"qty", 0.5}}
            << true;
        QTest::newRow("setting the reward of a paid source to 0")
            << "change_receipt_item_bulk_qty"
            << QJsonObject{{"uuid", "seed-lowered"}, {"qty", 0}, {"is_promo", true}} << false;
    }

    void lowerBesideAPaidPartner()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(bool, paidReward);
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.fx.db.exec("UPDATE receipt SET discount_base_percent = 1000 WHERE uuid = 'r1'"));
        QVERIFY(q.fx.seed("receipt", values({{"uuid", "r-paid"}, {"order_uuid", QtyOrder},
                                             {"type", "pre_payment"}, {"is_paid", 1},
                                             {"total_amount", 200}, {"discount_amount", 0}})));
        QVERIFY(q.fx.seed("discount", values({{"id", 9}, {"uuid", "d9"}, {"type", "n_plus_one"},
                                              {"n_plus_one_quantity", 2}})));
        QVERIFY(q.fx.loadModels());
        const QVariantMap reward = values({{"discount_id", 9}, {"discount_uuid", "d9"},
                                           {"discount_amount", 200}, {"price", 0}, {"total", 0}});
        if (paidReward) {
            QVariantMap paid = reward;
            paid.insert("receipt_uuid", "r-paid");
            QVERIFY(q.item("paid-reward", paid));
            QVERIFY(q.item("seed-lowered", values({{"discount_parent_receipt_item_uuid", "paid-reward"}})));
            QVERIFY(q.item("seed-other", values({{"discount_parent_receipt_item_uuid", "paid-reward"}})));
        } else {
            QVERIFY(q.item("seed-lowered", reward));
            QVERIFY(q.item("paid-source", values({{"receipt_uuid", "r-paid"},
                                                  {"discount_parent_receipt_item_uuid", "seed-lowered"}})));
        }
        const auto paidRows = [&q] {
            return q.fx.rows("receipt", "*", "uuid = 'r-paid'")
                + q.fx.rows("receipt_item", "*", "receipt_uuid = 'r-paid'");
        };
        const QStringList paid = paidRows();

        const FlowResult result = q.fx.run(key, args);

        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " / " + result.second()));
        QCOMPARE(paidRows(), paid);
        QCOMPARE(q.fx.count("receipt_item", "uuid = 'seed-lowered' AND deleted_at IS NOT NULL"), 1);
        if (paidReward) {
            // The paid reward still stands for its group.
            QCOMPARE(q.fx.count("receipt_item", "deleted_at IS NULL AND receipt_uuid = 'r1' "
                                                "AND discount_parent_receipt_item_uuid = 'paid-reward'"),
                     key == QLatin1String("down_receipt_item_qty") ? 1 : 2);
        }
    }

    void journalFailureLeavesTheKeg()
    {
        QtyFixture q;
        QVERIFY(q.ready);
        QVERIFY(q.item("seed-a", values({{"quantity", 0.5}})));
        QVERIFY(q.fx.seed("keg", values({{"uuid", "k1"}, {"quantity", 30.0}, {"used_quantity", 20.0}})));
        QVERIFY(q.fx.seed("keg_action", values({{"uuid", "seed-ka"}, {"keg_uuid", "k1"}, {"type", "sale"},
                                                {"quantity", 0.5}, {"receipt_item_uuid", "seed-a"}})));
        QVERIFY(q.fx.breakJournal());
        QVERIFY(q.fx.run("change_receipt_item_bulk_qty", {{"uuid", "seed-a"}, {"qty", 1.0}}).isFailure());
        QCOMPARE(q.fx.scalar("SELECT used_quantity FROM keg").toDouble(), 20.0);
        QCOMPARE(q.fx.count("keg_action"), 1);
        QCOMPARE(q.fx.count("receipt_item"), 1);
        QCOMPARE(q.fx.count("receipt_item", "deleted_at IS NULL"), 1);
    }
};

VX4_REGISTER_TEST(TestReceiptItemQtyFlows)
#include "tst_receiptitemqtyflows.moc"
