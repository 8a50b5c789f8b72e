#include "itemflowenv.h"
#include "shared/markcode/markcodeparts.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {
using SeedRows::values;

const QString NoShiftOrder = QStringLiteral("00000000-0000-4000-8000-0000000000c1");
const QString ShiftOrder = QStringLiteral("00000000-0000-4000-8000-0000000000c2");

// Marked goods: GTIN 04601234567890, serial SERIAL1, then a further element.
const QByteArray DataMatrix = QByteArray("0104601234567890") + "21SERIAL1" + char(0x1d) + "93abcd";
const QByteArray MarkedEan = "4601234567890";
const QByteArray PlainEan = "4600000000017";
const QByteArray WeightLabel = "2100042012345"; // item 00042, 1.234 kg
const QByteArray StoppedEan = "4607777777777";

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The menu, recipes, modifiers, barcodes and keg the creation tests use;
// NoShiftOrder (no shift) and ShiftOrder (shift s1) without receipts.
bool seedCatalogue(const ItemFlowEnv &fx)
{
    const auto menu = [&fx](int id, int price, int nomenclature, QVariantMap extra = {}) {
        QVariantMap row = values({{"id", id}, {"uuid", QStringLiteral("m%1").arg(id)},
                                  {"price", price}, {"nomenclature_id", nomenclature},
                                  {"legal_entity_uuid", "le1"}, {"taxation", "osn"},
                                  {"max_discount_percent", 100.0}});
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        return fx.seed("menu", row);
    };
    const auto nomenclature = [&fx](int id, const char *type, const char *sale) {
        return fx.seed("nomenclature", values({{"id", id}, {"uuid", QStringLiteral("n%1").arg(id)},
                                               {"type", type}, {"sale_specification", sale},
                                               {"created_at", 1}, {"updated_at", 1}}));
    };
    const auto barcode = [&fx](int id, int menuId, const QByteArray &code) {
        return fx.seed("barcode", values({{"id", id}, {"menu_id", menuId},
                                          {"barcode", QString::fromLatin1(code)}}));
    };
    return nomenclature(100, "product", "simple") && nomenclature(103, "recipe", "simple")
        && nomenclature(104, "product", "keg_alcohol")
        && menu(1, 999, 100) && menu(2, 300, 100, values({{"is_free_price", 1}}))
        && menu(3, 200, 103) && menu(4, 250, 104)
        && menu(5, 100, 100, values({{"kkt_payment_object_id", 31}}))
        && menu(6, 100, 100, values({{"legal_entity_uuid", "le2"}}))
        && menu(7, 100, 100, values({{"is_stopped", 1}}))
        && fx.seed("recipe", values({{"id", 7}, {"uuid", "rc7"}, {"price", 150}, {"quantity_in", 0.4}}))
        && fx.seed("recipe_change", values({{"id", 1}, {"type", "change"}}))
        && fx.seed("recipe_change", values({{"id", 2}, {"type", "add"}}))
        && fx.seed("recipe_change_to", values({{"id", 11}, {"recipe_change_id", 1}}))
        && fx.seed("recipe_change_to", values({{"id", 12}, {"recipe_change_id", 2}}))
        && fx.seed("recipe_change_to", values({{"id", 13}, {"recipe_change_id", 2}, {"is_sub_free", 1}}))
        && fx.seed("kkt_payment_object", values({{"id", 31}, {"system_code", 31}}))
        && barcode(1, 5, MarkedEan) && barcode(2, 1, PlainEan) && barcode(3, 1, "2100042000000")
        && barcode(4, 7, StoppedEan)
        && fx.seed("order", values({{"uuid", NoShiftOrder}}))
        && fx.seed("order", values({{"uuid", ShiftOrder}, {"shift_uuid", "s1"}}));
}

struct CreateFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    explicit CreateFixture(const QString &order = NoShiftOrder, bool horeca = false)
    {
        if (!fx.isReady() || !seedCatalogue(fx))
            return;
        Shift shift;
        shift.uuid = QStringLiteral("s1");
        shift.created_at = 1;
        fx.env.generalShift.set(shift);
        User user;
        user.id = 42;
        fx.env.currentUser.set(user);
        if (horeca)
            fx.env.pointConfig.set(PointConfig(QJsonObject{{"is_horeca", true}}));
        ready = fx.loadModels();
        fx.select(order);
    }

    FlowResult create(const QJsonObject &args) { return fx.run("create_receipt_item", args); }

    // The rows the flows made (seeded rows have uuids that begin "seed").
    QStringList newItems(const QString &columns) const
    {
        return fx.rows("receipt_item", columns, "uuid NOT LIKE 'seed%'");
    }
    QString newItemUuid() const
    {
        return fx.scalar("SELECT uuid FROM receipt_item WHERE uuid NOT LIKE 'seed%' "
                         "ORDER BY rowid DESC LIMIT 1").toString();
    }
};

QJsonObject modifier(int target, double qty, int price)
{
    return {{"recipeChangeToId", target}, {"qty", qty}, {"price", price}};
}
}

// Adding a position to the current order.
class TestCreateReceiptItemFlow : public QObject
{
    Q_OBJECT

private slots:
    void pricesTheNewRow_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("row"); // menu_price|price|total|recipe_price|recipe_id
        QTest::addColumn<QStringList>("modifiers"); // price|total|quantity|is_removed

        QTest::newRow("999 at 0.5 rounds the total up")
            << QJsonObject{{"id", 1}, {"qty", 0.5}} << "999|999|500|0|" << QStringList();
        QTest::newRow("a free price replaces the menu price")
            << QJsonObject{{"id", 2}, {"qty", 1}, {"free_price", 9900}} << "9900|9900|9900|0|"
            << QStringList();
        QTest::newRow("a free price of 0 keeps the menu price")
            << QJsonObject{{"id", 2}, {"qty", 1}, {"free_price", 0}} << "300|300|300|0|"
            << QStringList();
        QTest::newRow("an item without free price ignores it")
            << QJsonObject{{"id", 1}, {"qty", 1}, {"free_price", 9900}} << "999|999|999|0|"
            << QStringList();
        QTest::newRow("a recipe of 150 per 0.4 adds 375")
            << QJsonObject{{"id", 3}, {"qty", 1}, {"recipe_id", 7}} << "200|575|575|375|7"
            << QStringList();
        QTest::newRow("a recipe on a product nomenclature adds nothing")
            << QJsonObject{{"id", 1}, {"qty", 1}, {"recipe_id", 7}} << "999|999|999|0|"
            << QStringList();
        QTest::newRow("modifiers of 60 and 40 on 300 x 2")
            << QJsonObject{{"id", 2}, {"qty", 2}, {"is_mod", true},
                           {"mod_items", QJsonObject{{"modItems", QJsonArray{modifier(12, 1, 60),
                                                                            modifier(12, 1, 40)}}}}}
            << "300|350|700|0|" << QStringList{"40|40|1|0", "60|60|1|0"};
        QTest::newRow("a change modifier follows the row's quantity")
            << QJsonObject{{"id", 2}, {"qty", 3}, {"is_mod", true},
                           {"mod_items", QJsonObject{{"modItems", QJsonArray{modifier(11, 1, 500)}}}}}
            << "300|800|2400|0|" << QStringList{"1500|1500|1|0"};
        QTest::newRow("a sub-free modifier below zero costs nothing")
            << QJsonObject{{"id", 2}, {"qty", 1}, {"is_mod", true},
                           {"mod_items", QJsonObject{{"modItems", QJsonArray{modifier(13, -1, 50)}}}}}
            << "300|300|300|0|" << QStringList{"0|0|-1|0"};
        QTest::newRow("a removed ingredient adds nothing")
            << QJsonObject{{"id", 2}, {"qty", 1}, {"is_mod", true},
                           {"mod_items",
                            QJsonObject{{"modItems",
                                         QJsonArray{QJsonObject{{"isRemoved", true}, {"price", 70},
                                                                {"remove_nomenclature_recipe_id", 7},
                                                                {"remove_nomenclature_id", 103}}}}}}}
            << "300|300|300|0|" << QStringList{"70|0|0|1"};
    }

    void pricesTheNewRow()
    {
        QFETCH(QJsonObject, args);
        CreateFixture c;
        QVERIFY(c.ready);
        const FlowResult result = c.create(args);
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));
        QCOMPARE(flowResultIsFalse(result), true);
        const QString uuid = c.newItemUuid();
        QTEST(c.fx.rows("receipt_item", "menu_price, price, total, recipe_price, recipe_id")
                  .value(0).section('|', 1),
              "row");
        QStringList modifiers;
        for (const QString &row : c.fx.rows("receipt_item_recipe_change",
                                            "price, total, quantity, is_removed",
                                            "receipt_item_uuid = '" + uuid + "'"))
            modifiers << row.section('|', 1);
        modifiers.sort();
        QTEST(modifiers, "modifiers");
        if (QString(QTest::currentDataTag()).contains("removed")) {
            QCOMPARE(c.fx.scalar("SELECT removed_nomenclature_uuid || '/' || "
                                 "removed_nomenclature_recipe_uuid FROM receipt_item_recipe_change")
                         .toString(),
                     QStringLiteral("n103/rc7"));
        }
        // The row's journal body carries what the flow set.
        const QJsonObject body = c.fx.journalBody(uuid);
        QCOMPARE(body.value("menu_id").toInt(), args.value("id").toInt());
        QCOMPARE(body.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(body.value("created_by").toInt(), 42);
    }

    // The N+1 count flag: every (N + 1)-th row of the position gets no
    // recipe price.
    void nPlusOneCountFlagDropsTheRecipePrice_data()
    {
        QTest::addColumn<QJsonArray>("qtys");
        QTest::addColumn<int>("recipePrice");
        QTest::newRow("the third row of [2] is counted") << QJsonArray{2} << 0;
        QTest::newRow("an empty array counts every row") << QJsonArray{} << 0;
        QTest::newRow("[3] does not count the third row") << QJsonArray{3} << 375;
    }

    void nPlusOneCountFlagDropsTheRecipePrice()
    {
        QFETCH(QJsonArray, qtys);
        CreateFixture c;
        QVERIFY(c.ready);
        QVERIFY(c.fx.seed("receipt", values({{"uuid", "seed-r"}, {"order_uuid", NoShiftOrder},
                                             {"type", "pre_payment"}, {"legal_entity_uuid", "le1"},
                                             {"taxation", "osn"}})));
        for (const char *uuid : {"seed-1", "seed-2"})
            QVERIFY(c.fx.seed("receipt_item", values({{"uuid", uuid}, {"receipt_uuid", "seed-r"},
                                                      {"menu_id", 3}, {"recipe_id", 7},
                                                      {"quantity", 1}})));
        const FlowResult result = c.create({{"id", 3}, {"qty", 1}, {"recipe_id", 7},
                                            {"have_discount", true}, {"n_plus_one_qtys", qtys}});
        QVERIFY(!result.isFailure());
        QTEST(c.fx.scalar("SELECT recipe_price FROM receipt_item WHERE uuid = '" + c.newItemUuid()
                          + "'").toInt(),
              "recipePrice");
        QCOMPARE(c.fx.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = '"
                             + c.newItemUuid() + "'").toString(),
                 QStringLiteral("seed-r"));
    }

    // A reward row links the first rows of the promotion up to its quantity
    // and is saved ahead of them.
    void rewardLinksItsSourceRows()
    {
        CreateFixture c(ShiftOrder);
        QVERIFY(c.ready);
        QVERIFY(c.fx.seed("discount", values({{"id", 9}, {"uuid", "d9"}, {"type", "n_plus_one"},
                                              {"n_plus_one_quantity", 2}, {"is_to_all", 1},
                                              {"percent", 10000}, {"calc_type", "percent"}})));
        QVERIFY(c.fx.loadModels());
        QVERIFY(c.fx.seed("receipt", values({{"uuid", "seed-r"}, {"order_uuid", ShiftOrder},
                                             {"type", "full"}, {"legal_entity_uuid", "le1"},
                                             {"taxation", "osn"}})));
        for (const char *uuid : {"seed-a", "seed-b", "seed-c"})
            QVERIFY(c.fx.seed("receipt_item", values({{"uuid", uuid}, {"receipt_uuid", "seed-r"},
                                                      {"menu_id", 2}, {"quantity", 1},
                                                      {"menu_price", 300}, {"total", 300}})));
        const FlowResult result = c.create({{"id", 1}, {"qty", 1}, {"have_reward", true},
                                            {"discount_id", 9}});
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));

        const QString reward = c.newItemUuid();
        QCOMPARE(c.fx.rows("receipt_item", "discount_parent_receipt_item_uuid", "uuid LIKE 'seed%'"),
                 (QStringList{"seed-a|" + reward, "seed-b|" + reward, "seed-c|"}));
        QCOMPARE(c.fx.rows("receipt_item", "discount_id, discount_uuid, total",
                           "uuid = '" + reward + "'"),
                 QStringList{reward + "|9|d9|100"});
        const QStringList journal = c.fx.journal().filter("receipt_item ");
        QCOMPARE(journal, (QStringList{"receipt_item " + reward, "receipt_item seed-a",
                                       "receipt_item seed-b"}));
        QCOMPARE(c.fx.journalBody("seed-a").value("discount_parent_receipt_item_uuid").toString(),
                 reward);
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("horeca");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");

        QTest::newRow("neither id nor code") << QJsonObject{{"qty", 1}} << false
            << "Позиция меню не найдена и код маркировки пустой" << "";
        QTest::newRow("a code that is not Base64 counts as none")
            << QJsonObject{{"markcode", "%%%"}} << false
            << "Позиция меню не найдена и код маркировки пустой" << "";
        QTest::newRow("an unknown menu id") << QJsonObject{{"id", 99}, {"qty", 1}} << false
            << "Позиция меню не найдена" << "";
        QTest::newRow("an unknown code") << QJsonObject{{"markcode", base64("4609999999999")}}
            << false << "Код маркировки не найден" << "";
        QTest::newRow("a stop-listed item found by its code")
            << QJsonObject{{"markcode", base64(StoppedEan)}} << false
            << "Позиция меню в стоп-листе" << "";
        QTest::newRow("a plain barcode for marked goods")
            << QJsonObject{{"markcode", base64(MarkedEan)}} << false << "Отсканируйте DataMatrix"
            << "";
        QTest::newRow("a plain barcode with the id of marked goods")
            << QJsonObject{{"id", 5}, {"qty", 1}, {"markcode", base64(MarkedEan)}} << false
            << "Отсканируйте DataMatrix" << "";
        QTest::newRow("a negative quantity") << QJsonObject{{"id", 1}, {"qty", -1}} << false
            << "Невозможно изменить заказ" << "Некорректное количество";
        QTest::newRow("a quantity whose total does not fit")
            << QJsonObject{{"id", 1}, {"qty", 1e300}} << false << "Невозможно изменить заказ"
            << "Некорректное количество";
        QTest::newRow("a keg item without keg") << QJsonObject{{"id", 4}, {"qty", 0.5}} << false
            << "Не указана кега" << "";
        QTest::newRow("a keg that is not there")
            << QJsonObject{{"id", 4}, {"qty", 0.5}, {"keg_uuid", "nowhere"}} << false
            << "Кег привязанная к крану не найдена" << "";
        QTest::newRow("a reward whose condition is not met")
            << QJsonObject{{"id", 1}, {"qty", 1}, {"have_reward", true}, {"discount_id", 9}}
            << false << "Не выполнено условие акции" << "";
    }

    void refusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, horeca);
        CreateFixture c(NoShiftOrder, horeca);
        QVERIFY(c.ready);
        const FlowResult result = c.create(args);
        QTEST(result.first(), "message");
        QTEST(result.second(), "description");
        QCOMPARE(c.fx.count("receipt"), 0);
        QCOMPARE(c.fx.count("receipt_item"), 0);
        QCOMPARE(c.fx.journal(), QStringList());
    }

    void noCurrentOrderIsRefused()
    {
        CreateFixture c;
        QVERIFY(c.ready);
        c.fx.env.selectedOrder.set(Order());
        const FlowResult result = c.create({{"id", 1}, {"qty", 1}});
        QCOMPARE(result.first(), QStringLiteral("Невозможно изменить заказ!"));
        QCOMPARE(result.second(), QStringLiteral("Заказ не найден"));
        QCOMPARE(c.fx.count("receipt"), 0);
    }

    void refusedByTheOrderRule()
    {
        CreateFixture c;
        QVERIFY(c.ready);
        QVERIFY(c.fx.db.exec(QStringLiteral("UPDATE `order` SET is_paid = 1")));
        c.fx.select(NoShiftOrder);
        const FlowResult result = c.create({{"id", 1}, {"qty", 1}});
        QCOMPARE(result.first(), QStringLiteral("Невозможно изменить заказ!"));
        QCOMPARE(result.second(), QStringLiteral("Заказ оплачен"));
    }

    void kegDraws_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("qty");
        QTest::addColumn<qint64>("expiredAt");
        QTest::addColumn<qint64>("rottedAt");
        QTest::addColumn<QString>("message"); // empty: drawn
        const qint64 future = QDateTime::currentSecsSinceEpoch() + 86400;
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 86400;
        QTest::newRow("0.5 of the last 0.5 is drawn") << 29.5 << 0.5 << future << qint64(0) << "";
        QTest::newRow("0.6 of the last 0.5 is refused") << 29.5 << 0.6 << future << qint64(0)
                                                        << "Объем больше, чем осталось в кеге";
        QTest::newRow("no dates at all is not out of date") << 0.0 << 1.0 << qint64(0) << qint64(0) << "";
        QTest::newRow("a past rot date wins over a future expiry")
            << 0.0 << 1.0 << future << past << "Истек срок годности";
        QTest::newRow("a past expiry without rot date") << 0.0 << 1.0 << past << qint64(0)
                                                        << "Истек срок годности";
    }

    void kegDraws()
    {
        QFETCH(double, used);
        QFETCH(double, qty);
        QFETCH(qint64, expiredAt);
        QFETCH(qint64, rottedAt);
        QFETCH(QString, message);
        CreateFixture c;
        QVERIFY(c.ready);
        QVariantMap keg = values({{"uuid", "k1"}, {"quantity", 30.0}, {"used_quantity", used},
                                  {"markcode", "a2VnLWNvZGU="}, {"rr_status", "success"},
                                  {"rr_description", "ok"}});
        if (expiredAt)
            keg.insert("expired_at", expiredAt);
        if (rottedAt)
            keg.insert("rotted_at", rottedAt);
        QVERIFY(c.fx.seed("keg", keg));
        const FlowResult result = c.create({{"id", 4}, {"qty", qty}, {"keg_uuid", "k1"},
                                            {"markcode", base64(PlainEan)}});
        QCOMPARE(ItemFlowEnv::message(result), message);
        if (!message.isEmpty()) {
            QCOMPARE(c.fx.scalar("SELECT used_quantity FROM keg").toDouble(), used);
            QCOMPARE(c.fx.count("keg_action"), 0);
            QCOMPARE(c.fx.count("receipt_item"), 0);
            return;
        }
        const QString uuid = c.newItemUuid();
        QCOMPARE(c.fx.scalar("SELECT used_quantity FROM keg").toDouble(), used + qty);
        QCOMPARE(c.fx.rows("keg_action", "keg_uuid, type, quantity, receipt_item_uuid, created_by")
                     .value(0).section('|', 1),
                 QStringLiteral("k1|sale|%1|%2|42").arg(qty).arg(uuid));
        // The row carries the keg's code and answers, whatever was scanned.
        QCOMPARE(c.fx.rows("receipt_item", "markcode, rr_status, lmchz_status, oism_status, "
                                           "tspiot_status, tspiot_description")
                     .value(0).section('|', 1),
                 QStringLiteral("a2VnLWNvZGU=|success|cancel|cancel|success|ok"));
        const QStringList journal = c.fx.journal();
        QVERIFY(journal.contains("keg k1"));
        QCOMPARE(journal.filter("keg_action ").size(), 1);
    }

    void receiptChoice_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("seeded"); // uuid|deleted_at
        QTest::addColumn<QString>("expected");   // the receipt that takes the row; "new"
        QTest::addColumn<QString>("newType");
        QTest::addColumn<QString>("newShift");
        QTest::newRow("an order without shift gets a pre-payment receipt")
            << NoShiftOrder << QStringList() << "new" << "pre_payment" << "";
        QTest::newRow("an order in a shift gets a full receipt of the general shift")
            << ShiftOrder << QStringList() << "new" << "full" << "s1";
        QTest::newRow("a live receipt before a newer deleted one")
            << NoShiftOrder << QStringList{"seed-live|", "seed-deleted|5"} << "seed-live" << "" << "";
        QTest::newRow("a deleted receipt is restored")
            << NoShiftOrder << QStringList{"seed-deleted|5"} << "seed-deleted" << "" << "";
    }

    void receiptChoice()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, seeded);
        QFETCH(QString, expected);
        CreateFixture c(order);
        QVERIFY(c.ready);
        for (const QString &receipt : seeded) {
            QVariantMap row = values({{"uuid", receipt.section('|', 0, 0)}, {"order_uuid", order},
                                      {"type", "pre_payment"}, {"legal_entity_uuid", "le1"},
                                      {"taxation", "osn"}});
            if (!receipt.section('|', 1).isEmpty())
                row.insert("deleted_at", receipt.section('|', 1).toLongLong());
            QVERIFY(c.fx.seed("receipt", row));
        }
        QVERIFY(!c.create({{"id", 1}, {"qty", 1}}).isFailure());
        const QString receipt = c.fx.scalar("SELECT receipt_uuid FROM receipt_item").toString();
        if (expected == "new") {
            QCOMPARE(c.fx.count("receipt"), 1);
            QCOMPARE(c.fx.scalar("SELECT order_uuid FROM receipt").toString(), order);
            QTEST(c.fx.scalar("SELECT type FROM receipt").toString(), "newType");
            QTEST(c.fx.scalar("SELECT COALESCE(shift_uuid, '') FROM receipt").toString(), "newShift");
            QCOMPARE(c.fx.scalar("SELECT legal_entity_uuid || '/' || taxation || '/' || created_by "
                                 "FROM receipt").toString(),
                     QStringLiteral("le1/osn/42"));
            // A new receipt travels whole.
            const QJsonObject body = c.fx.journalBody(receipt);
            QVERIFY(body.contains("type") && body.contains("order_uuid")
                    && body.contains("discount_amount"));
            QCOMPARE(c.fx.journal().first(), "receipt " + receipt);
        } else {
            QCOMPARE(receipt, expected);
        }
        QCOMPARE(c.fx.count("receipt", "deleted_at IS NULL AND uuid = '" + receipt + "'"), 1);
        if (expected == "seed-deleted")
            QVERIFY(c.fx.journal().contains("receipt seed-deleted"));
    }

    void twoLegalEntitiesMakeTwoReceipts()
    {
        CreateFixture c;
        QVERIFY(c.ready);
        QVERIFY(!c.create({{"id", 1}, {"qty", 1}}).isFailure());
        QVERIFY(!c.create({{"id", 6}, {"qty", 1}}).isFailure());
        QVERIFY(!c.create({{"id", 1}, {"qty", 1}}).isFailure());
        QCOMPARE(c.fx.count("receipt"), 2);
        QCOMPARE(c.fx.count("receipt_item"), 3);
        QCOMPARE(c.fx.scalar("SELECT COUNT(DISTINCT receipt_uuid) FROM receipt_item").toInt(), 2);
        QCOMPARE(c.fx.scalar("SELECT COUNT(*) FROM receipt WHERE legal_entity_uuid = 'le2'").toInt(), 1);
    }

    void markingCodes_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("horeca");
        QTest::addColumn<bool>("sold"); // the DataMatrix code is already on a live row
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("row"); // menu_id|quantity|markcode|rr|lmchz|oism|tspiot

        const QString dm = base64(DataMatrix);
        const QString pending = "pending|pending|pending|pending";
        QTest::newRow("a weight label gives its weight")
            << QJsonObject{{"markcode", base64(WeightLabel)}, {"qty", 5}} << false << false << ""
            << "1|1.234|" + base64(WeightLabel) + "||||";
        QTest::newRow("a plain barcode gives one piece")
            << QJsonObject{{"markcode", base64(PlainEan)}, {"qty", 5}} << false << false << ""
            << "1|1|" + base64(PlainEan) + "||||";
        QTest::newRow("a DataMatrix code keeps the whole code")
            << QJsonObject{{"markcode", dm}} << false << false << ""
            << "5|1|" + dm + "|" + pending;
        QTest::newRow("a sold serial is refused")
            << QJsonObject{{"markcode", dm}} << false << true
            << "Позиция с таким кодом маркировки уже есть" << "";
        QTest::newRow("a sold serial with the id is refused")
            << QJsonObject{{"id", 5}, {"qty", 1}, {"markcode", dm}} << false << true
            << "Позиция уже есть" << "";
        QTest::newRow("a sold serial is accepted at a HoReCa point")
            << QJsonObject{{"markcode", dm}} << true << true << ""
            << "5|1|" + base64("4601234567890") + "||||";
        QTest::newRow("a plain barcode of marked goods at a HoReCa point")
            << QJsonObject{{"markcode", base64(MarkedEan)}} << true << false << ""
            << "5|1|" + base64("4601234567890") + "||||";
        QTest::newRow("marked goods by id without code wait for their checks")
            << QJsonObject{{"id", 5}, {"qty", 2}} << false << false << "" << "5|2||" + pending;
    }

    void markingCodes()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, horeca);
        QFETCH(bool, sold);
        QFETCH(QString, message);
        CreateFixture c(NoShiftOrder, horeca);
        QVERIFY(c.ready);
        if (sold) {
            QVERIFY(c.fx.seed("receipt", values({{"uuid", "seed-r0"}, {"order_uuid", ShiftOrder},
                                                 {"type", "full"}})));
            QVERIFY(c.fx.seed("receipt_item", values({{"uuid", "seed-sold"}, {"receipt_uuid", "seed-r0"},
                                                      {"menu_id", 5}, {"quantity", 1},
                                                      {"markcode", base64(DataMatrix)}})));
        }
        const FlowResult result = c.create(args);
        QCOMPARE(ItemFlowEnv::message(result), message);
        if (!message.isEmpty())
            return;
        QTEST(c.newItems("menu_id, quantity, COALESCE(markcode, ''), COALESCE(rr_status, ''), "
                         "COALESCE(lmchz_status, ''), COALESCE(oism_status, ''), "
                         "COALESCE(tspiot_status, '')")
                  .value(0).section('|', 1),
              "row");
    }

    // A failing journal write takes back everything: the new receipt, the
    // row, the keg draw and the current order.
    void journalFailureLeavesNothing()
    {
        CreateFixture c;
        QVERIFY(c.ready);
        QVERIFY(c.fx.seed("keg", values({{"uuid", "k1"}, {"quantity", 30.0}, {"used_quantity", 1.0}})));
        QVERIFY(c.fx.breakJournal());
        const Order before = c.fx.env.selectedOrder.get();
        const FlowResult result = c.create({{"id", 4}, {"qty", 0.5}, {"keg_uuid", "k1"}});
        QVERIFY(result.isFailure());
        QCOMPARE(c.fx.count("receipt"), 0);
        QCOMPARE(c.fx.count("receipt_item"), 0);
        QCOMPARE(c.fx.count("keg_action"), 0);
        QCOMPARE(c.fx.count("sync"), 0);
        QCOMPARE(c.fx.scalar("SELECT used_quantity FROM keg").toDouble(), 1.0);
        QCOMPARE(c.fx.env.selectedOrder.get().updated_at, before.updated_at);
        QCOMPARE(c.fx.env.selectedOrder.get().uuid, before.uuid);
    }

    // A successful run stores the changed order as the current one and
    // names every table it may have written.
    void announcesItsTables()
    {
        CreateFixture c;
        QVERIFY(c.ready);
        QVERIFY(c.fx.seed("client", values({{"uuid", "cl1"}, {"discount_id", 3}})));
        QVERIFY(c.fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"type", "client_simple"},
                                              {"percent", 500}})));
        QVERIFY(c.fx.db.exec("UPDATE `order` SET client_uuid = 'cl1'"));
        c.fx.select(NoShiftOrder);
        QSignalSpy changed(&c.fx.env, &AppEnv::tablesChanged);
        QVERIFY(!c.create({{"id", 1}, {"qty", 1}}).isFailure());
        QTRY_COMPARE(changed.count(), 1);
        const TableSet tables = changed.first().first().value<TableSet>();
        for (const char *table : {"order", "receipt", "receipt_item", "receipt_item_recipe_change",
                                  "keg", "keg_action"})
            QVERIFY2(tables.contains(table), table);
        // The client's percent becomes the new receipt's discount, spread
        // over the row, and the order follows.
        QCOMPARE(c.fx.scalar("SELECT discount_base_percent FROM receipt").toInt(), 500);
        QCOMPARE(c.fx.scalar("SELECT discount_receipt FROM receipt_item").toInt(), 50);
        QCOMPARE(c.fx.env.selectedOrder.get().discount_base_percent, 500);
    }

private:
    static bool flowResultIsFalse(const FlowResult &result)
    {
        return result.values().size() == 1 && result.values().first().isBool()
            && !result.values().first().toBool();
    }
};

VX4_REGISTER_TEST(TestCreateReceiptItemFlow)
#include "tst_createreceiptitemflow.moc"
