#include "../receiptitem/itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>
#include <tuple>

namespace {
using SeedRows::values;

const QString FiguresOrder = QStringLiteral("00000000-0000-4000-8000-0000000000f1");

// Runs a step {"key", "args"}, or pays a receipt as a payment would
// ({"key": "pay", "receipt"}); an empty text on success.
QString runStep(ItemFlowEnv &fx, const QJsonObject &step)
{
    const QString key = step.value("key").toString();
    if (key == QLatin1String("pay")) {
        QSqlQuery query(fx.db.db());
        query.prepare(QStringLiteral("UPDATE receipt SET is_paid = 1 WHERE uuid = ?"));
        query.addBindValue(step.value("receipt").toString());
        return query.exec() ? QString() : QStringLiteral("pay failed");
    }
    const FlowResult result = fx.run(key, step.value("args").toObject());
    return result.isFailure() ? key + ": " + result.first() + " / " + result.second() : QString();
}

// Every money figure of the order's rows, to compare before and after.
QStringList orderFigures(const ItemFlowEnv &fx)
{
    return fx.rows("receipt_item", "price, total, discount_amount, discount_receipt, "
                                   "discount_base_sum, discount_base_percent, discount_id")
        + fx.rows("receipt_item_recipe_change", "price, total, quantity, discount_amount, "
                                                "discount_receipt_amount")
        + fx.rows("receipt", "discount_amount, discount_base_sum, discount_base_percent, "
                             "discount_id")
        + fx.rows("`order`", "discount_base_sum, discount_base_percent, discount_id");
}

// The seeded point made ready for the flows: shift s1 open, the models
// loaded, FiguresOrder the current order.
bool openForFlows(ItemFlowEnv &fx)
{
    Shift shift;
    shift.uuid = QStringLiteral("s1");
    shift.created_at = 1;
    fx.env.generalShift.set(shift);
    const bool loaded = fx.loadModels();
    fx.select(FiguresOrder);
    return loaded;
}

// FiguresOrder (shift s1, created oldest first): the full receipt rF with f1
// (menu 1 at 1000), f2 (menu 2 at 500) and c1 (menu 4 at 1000, at most 50 %
// off), the advance receipt rA with a1 (menu 6 at 1000). Extra rows per case:
// f1b (a second row of menu 1 on rF), the pre-payment receipt rP with p1
// (menu 2 at 500), and rw, an N+1 reward of menu 3 on rF (90 % off: 900 off,
// 100 to pay). Menu 5 is the bar's, another legal entity. Discounts: 3 (10 %),
// 4 (a sum of 300), 5 (100 %), 6 (the N+1 promotion), 7 (a client's 10 %),
// 8 (a client's 0 %), 9 (a loyalty card of 5 % whose first step gives 0 %);
// client cl1 has discount 7, cl0 discount 8, cl9 discount 9 on its first step.
struct FiguresFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    explicit FiguresFixture(const QStringList &extra)
    {
        const auto menu = [this](int id, int price, double cap, const char *entity = "") {
            return fx.seed("menu", values({{"id", id}, {"uuid", QStringLiteral("m%1").arg(id)},
                                           {"price", price}, {"max_discount_percent", cap},
                                           {"legal_entity_uuid", entity}}));
        };
        const auto discount = [this](int id, QVariantMap row) {
            row.insert("id", id);
            row.insert("uuid", QStringLiteral("d%1").arg(id));
            return fx.seed("discount", row);
        };
        const auto receipt = [this](const char *uuid, const char *type, qint64 createdAt) {
            return fx.seed("receipt", values({{"uuid", uuid}, {"order_uuid", FiguresOrder},
                                              {"type", type}, {"created_at", createdAt}}));
        };
        ready = fx.isReady() && menu(1, 1000, 100) && menu(2, 500, 100) && menu(3, 1000, 100)
            && menu(4, 1000, 50) && menu(5, 1000, 100, "bar") && menu(6, 1000, 100)
            && discount(3, values({{"percent", 1000}}))
            && discount(4, values({{"calc_type", "sum"}, {"sum", 300}}))
            && discount(5, values({{"percent", 10000}}))
            && discount(6, values({{"percent", 9000}, {"type", "n_plus_one"},
                                   {"n_plus_one_quantity", 2}}))
            && discount(7, values({{"percent", 1000}, {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "cl1"}, {"discount_id", 7}}))
            && discount(8, values({{"percent", 0}, {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "cl0"}, {"discount_id", 8}}))
            && discount(9, values({{"percent", 500}, {"type", "client_simple"}, {"is_steps", true}}))
            && fx.seed("discount_step", values({{"id", 1}, {"discount_id", 9}, {"step", 1},
                                                {"percent", 0}, {"up_amount", 0}}))
            && fx.seed("client", values({{"uuid", "cl9"}, {"discount_id", 9}, {"total_spent", 100}}))
            && fx.seed("order", values({{"uuid", FiguresOrder}, {"shift_uuid", "s1"}}))
            && receipt("rF", "full", 1) && receipt("rA", "advance", 2)
            && fx.seedItem("f1", "rF", 1, 1000, 1) && fx.seedItem("f2", "rF", 2, 500, 2)
            && fx.seedItem("c1", "rF", 4, 1000, 3) && fx.seedItem("a1", "rA", 6, 1000, 4);
        if (ready && extra.contains("f1b"))
            ready = fx.seedItem("f1b", "rF", 1, 1000, 5);
        if (ready && extra.contains("rP"))
            ready = receipt("rP", "pre_payment", 3) && fx.seedItem("p1", "rP", 2, 500, 6);
        if (ready && extra.contains("rw"))
            ready = fx.seed("receipt_item",
                            values({{"uuid", "rw"}, {"receipt_uuid", "rF"}, {"menu_id", 3},
                                    {"quantity", 1.0}, {"menu_price", 1000}, {"price", 100},
                                    {"total", 100}, {"discount_amount", 900},
                                    {"discount_receipt", 0}, {"discount_id", 6},
                                    {"discount_base_percent", 9000.0}, {"created_at", 7},
                                    {"updated_at", 1}}));
        ready = ready && openForFlows(fx);
    }

    QString run(const QJsonObject &step) { return runStep(fx, step); }
    QStringList figures() const { return orderFigures(fx); }
};

// FiguresOrder (shift s1) with the full receipt rF: f1 (menu 1 at 1000)
// holding ch1, a modifier +200 (alternative 1 of an "add" change) at
// `modifiers` steps, and where asked f2 (menu 2 at 500). Discounts 3 (10 %)
// and 4 (a sum of 300).
struct ModifierFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    ModifierFixture(double modifiers, bool withF2)
    {
        const auto menu = [this](int id, int price) {
            return fx.seed("menu", values({{"id", id}, {"uuid", QStringLiteral("m%1").arg(id)},
                                           {"price", price}, {"max_discount_percent", 100.0}}));
        };
        const int modifier = int(200 * modifiers);
        ready = fx.isReady() && menu(1, 1000) && menu(2, 500)
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"calc_type", "sum"}, {"sum", 300}}))
            && fx.seed("recipe_change", values({{"id", 1}, {"type", "add"}}))
            && fx.seed("recipe_change_to", values({{"id", 1}, {"recipe_change_id", 1}}))
            && fx.seed("order", values({{"uuid", FiguresOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "rF"}, {"order_uuid", FiguresOrder}, {"type", "full"},
                                          {"created_at", 1}}))
            && fx.seed("receipt_item",
                       values({{"uuid", "f1"}, {"receipt_uuid", "rF"}, {"menu_id", 1}, {"quantity", 1.0},
                               {"menu_price", 1000}, {"price", 1000 + modifier}, {"total", 1000 + modifier},
                               {"discount_amount", 0}, {"discount_receipt", 0}, {"is_recipe_change", 1},
                               {"created_at", 1}, {"updated_at", 1}}))
            && fx.seed("receipt_item_recipe_change",
                       values({{"uuid", "ch1"}, {"receipt_item_uuid", "f1"}, {"recipe_change_to_id", 1},
                               {"quantity", modifiers}, {"base_price", 200}, {"price", 200},
                               {"total", modifier}, {"discount_amount", 0},
                               {"discount_receipt_amount", 0}, {"created_at", 1}, {"updated_at", 1}}));
        if (ready && withF2)
            ready = fx.seedItem("f2", "rF", 2, 500, 2);
        ready = ready && openForFlows(fx);
    }
};

QJsonObject step(const char *key, const QJsonObject &args = {})
{
    return {{"key", QLatin1String(key)}, {"args", args}};
}

QJsonObject on(const QJsonObject &args, const char *uuid)
{
    QJsonObject with = args;
    with.insert("uuids_array", QJsonArray{QLatin1String(uuid)});
    return with;
}

QJsonObject receiptPercent(int percent)
{
    return step("change_free_discount_receipt", {{"type", "percent"}, {"value", percent}});
}

QJsonObject receiptSum(int sum)
{
    return step("change_free_discount_receipt", {{"type", "sum"}, {"value", sum}});
}

QJsonObject itemPercent(const char *uuid, int percent)
{
    return step("change_free_discount_receipt_item", on({{"type", "percent"}, {"value", percent}}, uuid));
}

QJsonObject itemSum(const char *uuid, int sum)
{
    return step("change_free_discount_receipt_item", on({{"type", "sum"}, {"value", sum}}, uuid));
}

QJsonObject readyItem(const char *uuid, int id)
{
    return step("change_discount_receipt_item", on({{"id", id}}, uuid));
}

QJsonObject price(const char *uuid, int value)
{
    return step("change_free_price_item", on({{"uuid", QLatin1String(uuid)}, {"value", value}}, uuid));
}

QJsonObject client(const char *uuid = "cl1")
{
    return step("change_parameters_order_flow", {{"order_uuid", FiguresOrder}, {"client_uuid", QLatin1String(uuid)}});
}

QJsonObject dish(int menu)
{
    return step("create_receipt_item", {{"id", menu}, {"qty", 1}});
}

QJsonObject barDish()
{
    return dish(5);
}

QJsonObject writeOff(const char *uuid)
{
    return step("down_receipt_item_qty", on({{"qty", 0}}, uuid));
}

// Every item of rF written off, so rF is deleted.
QJsonArray fullReceiptGone()
{
    return {writeOff("f1"), writeOff("f2"), writeOff("c1")};
}

// Runs a step and checks the money and that every row it changed was
// journalled once, and no other row; an empty text when it all holds.
QString runChecked(ItemFlowEnv &fx, const QJsonObject &given)
{
    const QMap<QString, QString> before = fx.contentRows();
    const qint64 since = fx.lastJournalId();
    const QString key = given.value("key").toString();
    const QString failed = runStep(fx, given);
    if (!failed.isEmpty())
        return failed;
    const QString broken = fx.brokenMoney();
    if (!broken.isEmpty())
        return key + ": " + broken;
    if (key == QLatin1String("pay"))
        return {};
    // The order's header is written each time that flow runs.
    const QString uneven = fx.unevenJournal(
        before, since, key == QLatin1String("change_parameters_order_flow") ? "order" : QString());
    return uneven.isEmpty() ? QString() : key + ": " + uneven;
}

// Runs the steps, each checked (runChecked), then compares the figures
// named: "uuid|discount_amount|discount_receipt|total" of an item, the same
// with discount_receipt_amount of a modifier row (uuid "ch..."), or
// "sql => value".
void runAndCompare(ItemFlowEnv &fx, const QJsonArray &steps, const QStringList &expected)
{
    for (const QJsonValue &given : steps) {
        const QString failed = runChecked(fx, given.toObject());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    for (const QString &figure : expected) {
        if (figure.contains(" => ")) {
            const QStringList parts = figure.split(" => ");
            QCOMPARE(fx.scalar(parts.at(0)).toString(), parts.at(1));
            continue;
        }
        const bool isModifier = figure.startsWith(QLatin1String("ch"));
        QCOMPARE(fx.rows(isModifier ? "receipt_item_recipe_change" : "receipt_item",
                         isModifier ? "discount_amount, discount_receipt_amount, total"
                                    : "discount_amount, discount_receipt, total",
                         QStringLiteral("uuid = '%1'").arg(figure.section('|', 0, 0))),
                 QStringList{figure});
    }
}

// ch1 on f1 set to `quantity` steps.
QJsonObject modifierSteps(double quantity)
{
    const QJsonObject entry{{"recipeChangeToId", 1}, {"qty", quantity}, {"price", 200}};
    return step("change_receipt_item_recipe",
                {{"receipt_item_uuid", "f1"}, {"mod_items", QJsonObject{{"modItems", QJsonArray{entry}}}}});
}

QJsonArray operator+(QJsonArray a, const QJsonArray &b)
{
    for (const QJsonValue &value : b)
        a.append(value);
    return a;
}
}

// An open order's figures follow from its items, the discount each item
// records and the receipt discount the order records, whatever order the
// flows ran in: the cases that once left a wrong amount on a real check.
// After the steps every figure named holds, the order is consistent, and the
// last step run again changes no figure and writes no journal row.
class TestOpenOrderFigures : public QObject
{
    Q_OBJECT

private slots:
    void figuresFollowTheRecordedDiscounts_data()
    {
        QTest::addColumn<QStringList>("extra"); // rows beside the base order
        QTest::addColumn<QJsonArray>("steps");
        // "uuid|discount_amount|discount_receipt|total", or "sql => value"
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("a comp after a receipt 10 % costs nothing")
            << QStringList() << QJsonArray{receiptPercent(10), itemPercent("f1", 100)}
            << QStringList{"f1|1000|0|0"};
        QTest::newRow("a comp after a receipt 30 % costs nothing")
            << QStringList() << QJsonArray{receiptPercent(30), itemPercent("f1", 100)}
            << QStringList{"f1|1000|0|0"};
        QTest::newRow("a ready comp under the ready sum costs nothing")
            << QStringList()
            << QJsonArray{step("change_discount_receipt", {{"id", 4}}), readyItem("f1", 5)}
            << QStringList{"f1|1000|0|0",
                           "SELECT SUM(discount_amount) FROM receipt => 300"};
        QTest::newRow("an item sum after a receipt 50 % is given whole")
            << QStringList() << QJsonArray{receiptPercent(50), itemSum("f1", 900)}
            << QStringList{"f1|900|50|50",
                           "SELECT discount_base_sum FROM receipt_item WHERE uuid = 'f1' => 900"};
        QTest::newRow("the menu cap cuts the receipt share after an item 40 %")
            << QStringList() << QJsonArray{receiptPercent(30), itemPercent("c1", 40)}
            << QStringList{"c1|400|100|500"};
        QTest::newRow("the menu cap cuts the same the other way round")
            << QStringList() << QJsonArray{itemPercent("c1", 40), receiptPercent(30)}
            << QStringList{"c1|400|100|500"};
        QTest::newRow("an item 10 % under a receipt 100 % stays when the receipt's goes")
            << QStringList()
            << QJsonArray{receiptPercent(100), readyItem("f1", 3), step("undo_discount_receipt")}
            << QStringList{"f1|100|0|900"};

        QTest::newRow("an item discount at a price of 0 can be undone and stays undone")
            << QStringList()
            << QJsonArray{itemPercent("f1", 40), receiptPercent(10), price("f1", 0),
                          step("undo_discount_item", on({}, "f1")), price("f1", 1000)}
            << QStringList{"f1|0|100|900",
                           "SELECT discount_base_percent FROM receipt_item WHERE uuid = 'f1' => 0"};

        QTest::newRow("a re-priced row keeps 10 %, the comped row of the dish stays free")
            << QStringList{"f1b"}
            << QJsonArray{readyItem("f1", 3), readyItem("f1b", 5), price("f1", 800)}
            << QStringList{"f1|80|0|720", "f1b|1000|0|0"};
        QTest::newRow("the comped row given first stays free beside a re-priced 10 %")
            << QStringList{"f1b"}
            << QJsonArray{readyItem("f1b", 5), readyItem("f1", 3), price("f1", 800)}
            << QStringList{"f1|80|0|720", "f1b|1000|0|0"};
        QTest::newRow("a row re-priced beside a row at 40 % gets none of it")
            << QStringList{"f1b"} << QJsonArray{itemPercent("f1", 40), price("f1b", 800)}
            << QStringList{"f1|400|0|600", "f1b|0|0|800"};
        QTest::newRow("a row re-priced beside a row with a sum gets none of it")
            << QStringList{"f1b"} << QJsonArray{itemSum("f1", 300), price("f1b", 800)}
            << QStringList{"f1|300|0|700", "f1b|0|0|800"};

        // Base 4000; the rest of 2000 that no item takes lies on the first receipt.
        QTest::newRow("the rest of a receipt sum lies where it lay")
            << QStringList{"rP"}
            << QJsonArray{receiptSum(5000), step("down_receipt_item_qty", on({{"qty", 0}}, "f2")),
                          price("f1", 1000), price("f1", 1000), price("f1", 1000)}
            << QStringList{"SELECT GROUP_CONCAT(uuid || ':' || discount_base_sum, ' ') FROM "
                           "(SELECT * FROM receipt ORDER BY uuid) => rA:1000 rF:3500 rP:500"};
        QTest::newRow("a paid receipt's part and the rest keep the whole sum")
            << QStringList{"rP"}
            << QJsonArray{receiptSum(5000), step("down_receipt_item_qty", on({{"qty", 0}}, "f2")),
                          QJsonObject{{"key", "pay"}, {"receipt", "rP"}}, price("f1", 5000),
                          price("f1", 5000), price("f1", 5000)}
            << QStringList{"SELECT SUM(discount_base_sum) FROM receipt => 5000"};

        QTest::newRow("a client's percent replaces the ready sum for good")
            << QStringList()
            << QJsonArray{step("change_discount_receipt", {{"id", 4}}), client(), price("f1", 1000)}
            << QStringList{"SELECT COUNT(*) FROM receipt WHERE COALESCE(discount_id, 0) != 0 "
                           "OR discount_base_percent != 1000 => 0",
                           "SELECT COALESCE(discount_id, 0) || '|' || discount_base_percent FROM `order` => 0|1000",
                           "f1|0|100|900"};

        QTest::newRow("a receipt the bar's dish opens takes the manual percent")
            << QStringList() << QJsonArray{client(), receiptPercent(33), barDish()}
            << QStringList{"SELECT GROUP_CONCAT(DISTINCT discount_base_percent) FROM receipt => 3300",
                           "SELECT COUNT(*) FROM receipt => 3",
                           // 33 % of f1, f2, c1 (capped at 50 %), a1 and the bar's 1000
                           "SELECT SUM(discount_amount) FROM receipt => 1485"};
        QTest::newRow("a receipt the bar's dish opens takes no percent beside a manual sum")
            << QStringList() << QJsonArray{client(), receiptSum(300), barDish()}
            << QStringList{"SELECT GROUP_CONCAT(DISTINCT discount_base_percent) FROM receipt => 0",
                           "SELECT SUM(discount_amount) FROM receipt => 300"};

        // A client's simple discount replaces what the cashier gave, 0 %
        // included (the receipts cannot tell the cashier's percent from a
        // previous client's), also through a later neutral flow.
        QTest::newRow("a client with 0 % replaces a manual 10 %")
            << QStringList() << QJsonArray{receiptPercent(10), client("cl0"), price("f1", 1000)}
            << QStringList{"SELECT GROUP_CONCAT(uuid || ':' || COALESCE(discount_amount, 0) || ':' "
                           "|| COALESCE(discount_base_percent, 0), ' ') "
                           "FROM (SELECT * FROM receipt ORDER BY uuid) => rA:0:0 rF:0:0",
                           "SELECT COALESCE(discount_base_percent, 0) FROM `order` => 0"};
        QTest::newRow("a client with 0 % replaces a manual sum")
            << QStringList() << QJsonArray{receiptSum(300), client("cl0"), price("f1", 1000)}
            << QStringList{"SELECT TOTAL(discount_amount) + TOTAL(discount_base_sum) FROM receipt => 0",
                           "SELECT COALESCE(discount_base_sum, 0) FROM `order` => 0"};
        QTest::newRow("a loyalty card whose step gives 0 % replaces a manual 10 %")
            << QStringList() << QJsonArray{receiptPercent(10), client("cl9"), price("f1", 1000)}
            << QStringList{"SELECT SUM(discount_amount) FROM receipt => 0",
                           "SELECT GROUP_CONCAT(DISTINCT discount_base_percent) FROM receipt => 0"};

        // A receipt sum outlives its last open receipt: the order records it
        // and the receipt the next dish revives takes it, whichever receipt
        // was emptied last.
        QTest::newRow("a sum outlives the advance receipt emptied last")
            << QStringList()
            << QJsonArray{receiptSum(300)} + fullReceiptGone() + QJsonArray{writeOff("a1"), dish(2)}
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 300|200",
                           "SELECT discount_base_sum FROM `order` => 300"};
        QTest::newRow("a sum outlives the full receipt emptied last")
            << QStringList()
            << QJsonArray{receiptSum(300), writeOff("a1")} + fullReceiptGone() + QJsonArray{dish(2)}
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 300|200",
                           "SELECT discount_base_sum FROM `order` => 300"};
        QTest::newRow("the order records a sum while no receipt is open")
            << QStringList() << QJsonArray{receiptSum(300)} + fullReceiptGone() + QJsonArray{writeOff("a1")}
            << QStringList{"SELECT discount_base_sum FROM `order` => 300"};
        QTest::newRow("a sum given while no receipt is open reaches the next dish")
            << QStringList() << fullReceiptGone() + QJsonArray{writeOff("a1"), receiptSum(300), dish(2)}
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 300|200"};
        QTest::newRow("a percent given while no receipt is open reaches the next dish")
            << QStringList() << fullReceiptGone() + QJsonArray{writeOff("a1"), receiptPercent(10), dish(2)}
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 50|450"};
        // rF deleted before the discount, revived after its last open
        // receipts went.
        const QJsonArray othersGone{writeOff("a1"), writeOff("p1"), dish(2)};
        QTest::newRow("a receipt deleted before the ready sum takes it when revived")
            << QStringList{"rP"}
            << fullReceiptGone() + QJsonArray{step("change_discount_receipt", {{"id", 4}})} + othersGone
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 300|200"};
        QTest::newRow("a receipt deleted before the ready 10 % takes it when revived")
            << QStringList{"rP"}
            << fullReceiptGone() + QJsonArray{step("change_discount_receipt", {{"id", 3}})} + othersGone
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 50|450"};
        QTest::newRow("a receipt deleted before a free 10 % takes it when revived")
            << QStringList{"rP"} << fullReceiptGone() + QJsonArray{receiptPercent(10)} + othersGone
            << QStringList{"SELECT discount_receipt || '|' || total FROM receipt_item "
                           "WHERE deleted_at IS NULL => 50|450"};

        // A receipt made by a flow is journalled once, with its figures.
        QTest::newRow("a receipt the bar's dish opens under a 10 % is journalled once")
            << QStringList() << QJsonArray{receiptPercent(10), barDish()}
            << QStringList{"SELECT COUNT(*) FROM sync WHERE name = 'receipt' "
                           "AND entity_uuid NOT IN ('rF', 'rA') => 1"};
        QTest::newRow("a receipt the bar's dish opens under a sum is journalled once")
            << QStringList() << QJsonArray{receiptSum(300), barDish()}
            << QStringList{"SELECT COUNT(*) FROM sync WHERE name = 'receipt' "
                           "AND entity_uuid NOT IN ('rF', 'rA') => 1",
                           "SELECT SUM(discount_amount) FROM receipt => 300"};

        QTest::newRow("an N+1 reward at a raised price is rewarded again")
            << QStringList{"rw"} << QJsonArray{price("rw", 2000)} << QStringList{"rw|1800|0|200"};
        QTest::newRow("an N+1 reward at a price of 0 holds nothing")
            << QStringList{"rw"} << QJsonArray{price("rw", 0)} << QStringList{"rw|0|0|0"};
    }

    void figuresFollowTheRecordedDiscounts()
    {
        QFETCH(QStringList, extra);
        QFETCH(QJsonArray, steps);
        QFETCH(QStringList, expected);
        FiguresFixture f(extra);
        QVERIFY(f.ready);
        runAndCompare(f.fx, steps, expected);
        if (QTest::currentTestFailed())
            return;

        // Run again, the last step changes nothing and journals nothing (an
        // undo of what is gone may be refused).
        const QJsonObject last = steps.last().toObject();
        if (last.value("key").toString() == QLatin1String("create_receipt_item"))
            return; // a new row each time
        const QStringList before = f.figures();
        const QStringList journal = f.fx.journal();
        const QString failed = f.run(last);
        QVERIFY2(failed.isEmpty() || last.value("key").toString().startsWith("undo_"), qPrintable(failed));
        QCOMPARE(f.figures(), before);
        QCOMPARE(f.fx.journal(), journal);
    }

    // A dish with a modifier: the modifier holds its part of the item
    // discount and of the receipt share, and gets back what a discount that
    // is undone took, the item counting it whole in its total again.
    // A modifier whose quantity changes under a discount is priced afresh
    // (a second shot of syrup, or one taken off): it holds no part of the
    // discount it had, so no recompute counts that part as price, and the
    // discount is spread over its new price. A neutral flow follows.
    void aModifierQuantityChangedUnderADiscount_data()
    {
        QTest::addColumn<double>("from"); // ch1's steps before
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("withF2");
        QTest::addColumn<QJsonArray>("discount");
        // "uuid|discount_amount|discount_receipt(_amount)|total" of f1 or
        // ch1, or "sql => value".
        QTest::addColumn<QStringList>("expected");
        const QList<std::tuple<const char *, QJsonArray, QStringList, QStringList>> raised{
            {"item 10 %", {itemPercent("f1", 10)}, {"f1|140|0|1260", "ch1|40|0|360"},
             {"f1|120|0|1080", "ch1|20|0|180"}},
            {"receipt 10 %", {receiptPercent(10)}, {"f1|0|140|1260", "ch1|0|40|360"},
             {"f1|0|120|1080", "ch1|0|20|180"}},
            {"item sum 300", {itemSum("f1", 300)}, {"f1|300|0|1100", "ch1|85|0|315"},
             {"f1|300|0|900", "ch1|50|0|150"}},
            {"item 100 %", {itemPercent("f1", 100)}, {"f1|1400|0|0", "ch1|400|0|0"},
             {"f1|1200|0|0", "ch1|200|0|0"}},
            {"no discount", {}, {"f1|0|0|1400", "ch1|0|0|400"}, {"f1|0|0|1200", "ch1|0|0|200"}},
        };
        for (const auto &[name, discount, up, down] : raised) {
            QTest::addRow("raised x1 to x2 under %s", name) << 1.0 << 2.0 << false << discount << up;
            QTest::addRow("lowered x2 to x1 under %s", name) << 2.0 << 1.0 << false << discount << down;
        }
        QTest::newRow("raised x1 to x2 under receipt sum 300")
            << 1.0 << 2.0 << false << QJsonArray{receiptSum(300)}
            << QStringList{"f1|0|300|1100", "ch1|0|85|315"};
        QTest::newRow("lowered x2 to x1 under receipt sum 300, f2 beside")
            << 2.0 << 1.0 << true << QJsonArray{receiptSum(300)}
            << QStringList{"SELECT SUM(total) FROM receipt_item => 1400",
                           "SELECT SUM(discount_receipt) FROM receipt_item => 300"};
    }

    void aModifierQuantityChangedUnderADiscount()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, withF2);
        QFETCH(QJsonArray, discount);
        QFETCH(QStringList, expected);
        ModifierFixture m(from, withF2);
        QVERIFY(m.ready);
        const QJsonObject neutral = price("f1", 1000);
        // Every step keeps the money and each modifier row at its price.
        runAndCompare(m.fx, discount + QJsonArray{modifierSteps(to), neutral}, expected);
        if (QTest::currentTestFailed())
            return;
        // The neutral flow and the modifier's step again change nothing.
        const QStringList before = orderFigures(m.fx);
        const QStringList journal = m.fx.journal();
        for (const QJsonObject &again : {neutral, modifierSteps(to)})
            QCOMPARE(runStep(m.fx, again), QString());
        QCOMPARE(orderFigures(m.fx), before);
        QCOMPARE(m.fx.journal(), journal);
    }

    void modifiersFollowTheUndoneDiscounts_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        // The item's and its modifier's discount_amount|discount_receipt(_amount)|total.
        QTest::addColumn<QStringList>("expected");
        const QJsonObject undoItem = step("undo_discount_item", on({}, "f1"));
        // 10 % of 1200, then 10 % of the 1080 left.
        QTest::newRow("both given")
            << QJsonArray{itemPercent("f1", 10), receiptPercent(10)}
            << QStringList{"f1|120|108|972", "ch1|20|18|162"};
        QTest::newRow("the receipt discount undone")
            << QJsonArray{itemPercent("f1", 10), receiptPercent(10), step("undo_discount_receipt")}
            << QStringList{"f1|120|0|1080", "ch1|20|0|180"};
        QTest::newRow("the item discount undone under the receipt discount")
            << QJsonArray{itemPercent("f1", 10), receiptPercent(10), undoItem}
            << QStringList{"f1|0|120|1080", "ch1|0|20|180"};
        QTest::newRow("the item discount undone")
            << QJsonArray{itemPercent("f1", 10), undoItem}
            << QStringList{"f1|0|0|1200", "ch1|0|0|200"};

        // A sum above the dish: the modifier's part comes from the 1200 the
        // item takes, not from the 3000 typed, and stays so on every
        // recompute.
        QTest::newRow("an item sum above the dish")
            << QJsonArray{itemSum("f1", 3000)} << QStringList{"f1|1200|0|0", "ch1|200|0|0"};
        QTest::newRow("an item sum above the dish, then a price elsewhere")
            << QJsonArray{itemSum("f1", 3000), price("f2", 500)}
            << QStringList{"f1|1200|0|0", "ch1|200|0|0"};
        QTest::newRow("an item sum above the dish under a receipt 10 %")
            << QJsonArray{receiptPercent(10), itemSum("f1", 3000), price("f2", 500)}
            << QStringList{"f1|1200|0|0", "ch1|200|0|0"};
        QTest::newRow("an item sum above the dish, then a receipt sum")
            << QJsonArray{itemSum("f1", 3000), receiptSum(300), price("f2", 500)}
            << QStringList{"f1|1200|0|0", "ch1|200|0|0"};
        // 3000 over bases of 3700: the dish takes 973, its modifier its
        // sixth of that, not of the 3000.
        QTest::newRow("a receipt sum spread over the dish and the others")
            << QJsonArray{receiptSum(3000)} << QStringList{"f1|0|973|227", "ch1|0|162|38"};

        // A write-off leaves the modifier row as it was: nothing to journal.
        const QJsonObject bulkOff = step("change_receipt_item_bulk_qty", {{"uuid", "f1"}, {"qty", 0}});
        QTest::newRow("the dish written off to 0")
            << QJsonArray{bulkOff} << QStringList{"f1|0|0|1200", "ch1|0|0|200"};
        QTest::newRow("the dish written off to 0 under a receipt 10 %")
            << QJsonArray{receiptPercent(10), bulkOff} << QStringList{"f1|0|120|1080", "ch1|0|20|180"};
        QTest::newRow("the dish written off under a receipt 10 %")
            << QJsonArray{receiptPercent(10), writeOff("f1")}
            << QStringList{"f1|0|120|1080", "ch1|0|20|180"};

        // Another dish written off or raised moves the dish's part of a
        // receipt sum, and its modifier's with it, in the same flow.
        QTest::newRow("a receipt sum, then another dish written off")
            << QJsonArray{receiptSum(300), writeOff("f2")} << QStringList{"f1|0|113|1087", "ch1|0|18|182"};
        QTest::newRow("a receipt sum, then another dish raised")
            << QJsonArray{receiptSum(300), step("up_receipt_item_qty", on({{"qty", 2}}, "f2"))}
            << QStringList{"f1|0|86|1114", "ch1|0|14|186"};
    }

    void modifiersFollowTheUndoneDiscounts()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(QStringList, expected);
        FiguresFixture f({});
        QVERIFY(f.ready);
        QVERIFY(f.fx.db.exec("UPDATE receipt_item SET is_recipe_change = 1, price = 1200, total = 1200 "
                             "WHERE uuid = 'f1'"));
        QVERIFY(f.fx.seed("receipt_item_recipe_change",
                          values({{"uuid", "ch1"}, {"receipt_item_uuid", "f1"}, {"quantity", 1.0},
                                  {"price", 200}, {"base_price", 200}, {"total", 200},
                                  {"discount_amount", 0}, {"discount_receipt_amount", 0},
                                  {"created_at", 1}, {"updated_at", 1}})));
        for (const QJsonValue &given : std::as_const(steps)) {
            const QString failed = runChecked(f.fx, given.toObject());
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        const auto rows = [&f] {
            return f.fx.rows("receipt_item", "discount_amount, discount_receipt, total", "uuid = 'f1'")
                + f.fx.rows("receipt_item_recipe_change",
                            "discount_amount, discount_receipt_amount, total", "uuid = 'ch1'");
        };
        QCOMPARE(rows(), expected);

        // Run again, the last step changes nothing and journals nothing
        // (a raise adds its units again: nothing to repeat).
        if (steps.last().toObject().value("key") == QLatin1String("up_receipt_item_qty"))
            return;
        const QStringList before = f.figures();
        const QStringList journal = f.fx.journal();
        const QString failed = f.run(steps.last().toObject());
        QVERIFY2(failed.isEmpty() || failed.startsWith(QLatin1String("undo_"))
                     || failed.contains(QStringLiteral("Позиция не найдена")),
                 qPrintable(failed));
        QCOMPARE(rows(), expected);
        QCOMPARE(f.figures(), before);
        QCOMPARE(f.fx.journal(), journal);
    }
};

VX4_REGISTER_TEST(TestOpenOrderFigures)
#include "tst_openorderfigures.moc"
