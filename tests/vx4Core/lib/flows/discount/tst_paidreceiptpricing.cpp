#include "../receiptitem/itemflowenv.h"
#include "shared/dbdamagemark.h"
#include "testdb.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {
using SeedRows::values;

const QString PaidOrder = QStringLiteral("00000000-0000-4000-8000-0000000000d1");

// One step of a case: a flow key and its arguments.
struct Step
{
    QString key;
    QJsonObject args;
};
using Steps = QList<Step>;

// PaidOrder with r-paid holding p1 (menu 1 at 1000) and r-open holding u1
// (menu 2 at 500), r-open "full", r-paid of `paidType`, both unpaid until the
// case pays r-paid; discount 3 is 10 %, discount 4 a fixed sum of 300,
// client c1 has the client discount 6 of 5 %.
struct PaidFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    explicit PaidFixture(const QString &paidType = QStringLiteral("full"))
    {
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 1000},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 500},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"calc_type", "sum"},
                                           {"sum", 300}}))
            && fx.seed("discount", values({{"id", 6}, {"uuid", "d6"}, {"percent", 500},
                                           {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "c1"}, {"discount_id", 6}}))
            && fx.seed("order", values({{"uuid", PaidOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r-paid"}, {"order_uuid", PaidOrder},
                                          {"type", paidType}}))
            && fx.seed("receipt", values({{"uuid", "r-open"}, {"order_uuid", PaidOrder},
                                          {"type", "full"}}))
            && fx.seedItem("p1", "r-paid", 1, 1000, 1) && fx.seedItem("u1", "r-open", 2, 500, 2)
            && fx.loadModels();
        fx.select(PaidOrder);
    }

    QString runAll(const Steps &steps)
    {
        for (const Step &step : steps) {
            const FlowResult result = fx.run(step.key, step.args);
            if (result.isFailure())
                return step.key + ": " + result.first() + " / " + result.second();
        }
        return {};
    }

    // Every column of the paid receipt and of its item.
    QStringList paidRows() const
    {
        return fx.rows("receipt", "*", "uuid = 'r-paid'") + fx.rows("receipt_item", "*", "uuid = 'p1'");
    }
};

QJsonArray openItem()
{
    return QJsonArray{QStringLiteral("u1")};
}
}

Q_DECLARE_METATYPE(Step)

// A receipt that was paid keeps its amounts while the order's other receipt
// gets discounts and prices: every calculation takes only the unpaid receipts
// and what is left of the order's discount.
class TestPaidReceiptPricing : public QObject
{
    Q_OBJECT

private slots:
    // A sum is the order's discount in all, given once: given over both
    // receipts before the payment, 300 went 200 to p1 and 100 to u1. Whatever
    // discount or price flow follows on r-open's item, the order's discount
    // stays the 300 the discount is worth, r-open keeping the 100 left.
    void thePaidReceiptKeepsItsAmounts_data()
    {
        QTest::addColumn<Steps>("beforePayment");
        QTest::addColumn<Steps>("afterPayment");
        // discount_amount|discount_receipt|total of u1, then r-open's discount_amount
        QTest::addColumn<QString>("openItem");
        QTest::addColumn<int>("openDiscount");
        // the discount_amount of all the order's receipts, and the order's
        // discount_base_sum|discount_base_percent
        QTest::addColumn<int>("orderDiscount");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("writes"); // the same discount again finds nothing to change

        QTest::newRow("a ready receipt discount after the payment")
            << Steps{} << Steps{{"change_discount_receipt", {{"id", 3}}}} << "0|50|450" << 50
            << 50 << "0|1000" << true;
        QTest::newRow("a free percent receipt discount after the payment")
            << Steps{}
            << Steps{{"change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}}}
            << "0|50|450" << 50 << 50 << "0|1000" << true;
        QTest::newRow("a free sum receipt discount after the payment")
            << Steps{} << Steps{{"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}}}
            << "0|300|200" << 300 << 300 << "300|0" << true;

        const Step readySum{"change_discount_receipt", {{"id", 4}}};
        const Step freeSum{"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}};
        const QList<std::pair<QByteArray, Step>> after{
            {"the ready sum discount again", readySum},
            {"a free sum of 300 again", freeSum},
            {"an item discount", {"change_discount_receipt_item", {{"id", 3}, {"uuids_array", openItem()}}}},
            {"a free item discount",
             {"change_free_discount_receipt_item",
              {{"type", "percent"}, {"value", 10}, {"uuids_array", openItem()}}}},
            {"a free price",
             {"change_free_price_item", {{"uuid", "u1"}, {"value", 400}, {"uuids_array", openItem()}}}}};
        const QStringList openItems{"0|100|400", "0|100|400", "50|100|350", "50|100|350", "0|100|300"};
        const QList<std::pair<QByteArray, Step>> before{{"the ready sum", readySum},
                                                        {"a free sum", freeSum}};
        for (qsizetype b = 0; b < before.size(); ++b) {
            for (qsizetype i = 0; i < after.size(); ++i) {
                QTest::newRow(before.at(b).first + " given before the payment, then " + after.at(i).first)
                    << Steps{before.at(b).second} << Steps{after.at(i).second} << openItems.at(i)
                    << 100 << 300 << "300|0" << (i != b);
            }
        }
        QTest::newRow("a free sum below what was paid leaves r-open nothing, never less")
            << Steps{readySum} << Steps{{"change_free_discount_receipt", {{"type", "sum"}, {"value", 150}}}}
            << "0|0|500" << 0 << 200 << "200|0" << true;
        // 5 % of the 450 left after the item discount, rounded half up.
        QTest::newRow("an item discount after a client attached after the payment")
            << Steps{}
            << Steps{{"change_parameters_order_flow", {{"order_uuid", PaidOrder}, {"client_uuid", "c1"}}},
                     {"change_discount_receipt_item", {{"id", 3}, {"uuids_array", openItem()}}}}
            << "50|23|427" << 23 << 23 << "0|500" << true;
    }

    void thePaidReceiptKeepsItsAmounts()
    {
        QFETCH(Steps, beforePayment);
        QFETCH(Steps, afterPayment);
        PaidFixture p;
        QVERIFY(p.ready);
        QCOMPARE(p.runAll(beforePayment), QString());
        QVERIFY(p.fx.db.exec("UPDATE receipt SET is_paid = 1 WHERE uuid = 'r-paid'"));
        const QStringList paid = p.paidRows();
        const qsizetype journalled = p.fx.journal().size();

        QCOMPARE(p.runAll(afterPayment), QString());

        QCOMPARE(p.paidRows(), paid);
        const QStringList written = p.fx.journal().mid(journalled);
        QTEST(!written.isEmpty(), "writes");
        for (const QString &row : written)
            QVERIFY2(!row.endsWith(" p1") && !row.endsWith(" r-paid"), qPrintable(row));
        QTEST(p.fx.scalar("SELECT discount_amount || '|' || discount_receipt || '|' || total "
                          "FROM receipt_item WHERE uuid = 'u1'").toString(),
              "openItem");
        QTEST(p.fx.scalar("SELECT discount_amount FROM receipt WHERE uuid = 'r-open'").toInt(),
              "openDiscount");
        QTEST(p.fx.scalar("SELECT SUM(discount_amount) FROM receipt WHERE order_uuid = '" + PaidOrder
                          + "'").toInt(),
              "orderDiscount");
        QTEST(p.fx.scalar("SELECT COALESCE(discount_base_sum, 0) || '|' "
                          "|| COALESCE(discount_base_percent, 0) FROM `order`")
                  .toString(),
              "order");
    }

    // The order's receipt discount lies on its full, advance and pre-payment
    // receipts alike, in every flow. The ready sum of 300 given over r-paid
    // (of the row's type) and r-open goes 200 to p1 and 100 to u1; r-paid
    // may then be paid (a paid "full" receipt makes the order partly paid,
    // which refuses the flows that edit the order). After each following
    // step (a free price on u1, the row's flow, another free price on u1)
    // the receipts hold 300 in all,
    // what the paid receipt keeps and the rest on the open one, their items'
    // receipt shares add up to it and the order says it. Once the discount is
    // undone the open receipts hold nothing, also after the item flow that
    // follows, and the order says what the paid receipt keeps.
    // A prelude may run before the follow-up: a price of 1 on u1 leaves
    // r-open a share of 0 of the sum, which is still there to undo; prices of
    // 0 on the open items leave nothing to spread over, so the open receipts
    // hold nothing until the last price brings a base back, and the sum,
    // still recorded, is spread again.
    void theReceiptDiscountLiesOnEveryReceiptType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<Steps>("prelude");
        QTest::addColumn<bool>("noBase"); // the prelude leaves the open items nothing to discount
        QTest::addColumn<Step>("followUp");
        QTest::addColumn<QString>("refusal"); // the follow-up's refusal; empty: it runs
        const QList<std::pair<const char *, Step>> followUps{
            {"an item's quantity raised",
             {"up_receipt_item_qty", {{"qty", 1}, {"uuids_array", openItem()}}}},
            {"the ready sum again", {"change_discount_receipt", {{"id", 4}}}},
            {"a free sum of 300", {"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}}},
            {"a free item discount",
             {"change_free_discount_receipt_item",
              {{"type", "percent"}, {"value", 10}, {"uuids_array", openItem()}}}},
            {"the receipt discount undone", {"undo_discount_receipt", {}}}};
        const auto price = [](const char *uuid, int value) {
            return Step{"change_free_price_item",
                        {{"uuid", uuid}, {"value", value}, {"uuids_array", QJsonArray{QLatin1String(uuid)}}}};
        };
        for (const char *type : {"full", "advance", "pre_payment"}) {
            for (const bool paid : {false, true}) {
                // With r-paid paid only u1 is open; p1 keeps its price.
                const Steps noBase = paid ? Steps{price("u1", 0)} : Steps{price("u1", 0), price("p1", 0)};
                for (const bool withoutBase : {false, true}) {
                    for (const auto &[name, step] : followUps) {
                        const bool edits = step.key == QLatin1String("up_receipt_item_qty")
                            || step.key == QLatin1String("undo_discount_receipt");
                        QTest::addRow("%s receipt %s%s, then %s", type, paid ? "paid" : "open",
                                      withoutBase ? ", nothing left to discount" : "", name)
                            << QString::fromLatin1(type) << paid << (withoutBase ? noBase : Steps{})
                            << withoutBase << step
                            << (paid && edits && QLatin1String(type) == QLatin1String("full")
                                    ? QStringLiteral("Заказ частично оплачен")
                                    : QString());
                    }
                }
            }
            QTest::addRow("%s receipt open, r-open left a share of 0, then the receipt discount undone", type)
                << QString::fromLatin1(type) << false << Steps{price("u1", 1)} << false
                << followUps.last().second << QString();
        }
    }

    void theReceiptDiscountLiesOnEveryReceiptType()
    {
        QFETCH(QString, type);
        QFETCH(bool, paid);
        QFETCH(Steps, prelude);
        QFETCH(bool, noBase);
        QFETCH(Step, followUp);
        QFETCH(QString, refusal);
        PaidFixture p(type);
        QVERIFY(p.ready);
        QCOMPARE(p.runAll({{"change_discount_receipt", {{"id", 4}}}}), QString());
        QCOMPARE(p.fx.rows("receipt", "discount_amount"), (QStringList{"r-open|100", "r-paid|200"}));
        if (paid)
            QVERIFY(p.fx.db.exec("UPDATE receipt SET is_paid = 1 WHERE uuid = 'r-paid'"));
        const QStringList paidRows = p.paidRows();
        const qsizetype journalled = p.fx.journal().size();
        // The receipts' discounts, their live items' receipt shares, the order's base sum.
        const auto given = [&p] {
            const QString order = "'" + PaidOrder + "'";
            return p.fx.scalar("SELECT SUM(discount_amount) FROM receipt WHERE deleted_at IS NULL "
                               "AND order_uuid = " + order).toString()
                + "|"
                + p.fx.scalar("SELECT SUM(ri.discount_receipt) FROM receipt_item ri JOIN receipt r "
                              "ON r.uuid = ri.receipt_uuid WHERE ri.deleted_at IS NULL "
                              "AND r.deleted_at IS NULL AND r.order_uuid = " + order).toString()
                + "|"
                + p.fx.scalar("SELECT COALESCE(discount_base_sum, 0) FROM `order`").toString();
        };

        const auto freePrice = [](int value) {
            return Step{"change_free_price_item",
                        {{"uuid", "u1"}, {"value", value}, {"uuids_array", openItem()}}};
        };
        const int paidKeeps = paid ? 200 : 0;
        bool undone = false;
        const Steps steps = Steps{freePrice(400)} + prelude + Steps{followUp, freePrice(600)};
        for (qsizetype s = 0; s < steps.size(); ++s) {
            const Step &step = steps.at(s);
            const bool isFollowUp = s == steps.size() - 2;
            const FlowResult result = p.fx.run(step.key, step.args);
            if (isFollowUp && !refusal.isEmpty()) {
                QCOMPARE(result.second(), refusal);
            } else {
                QVERIFY2(!result.isFailure(), qPrintable(step.key + ": " + result.second()));
                if (step.key == QLatin1String("undo_discount_receipt"))
                    undone = true;
            }
            // Between the prelude and the last price the open items have
            // nothing to discount.
            const bool withoutBase = noBase && s >= prelude.size() && s < steps.size() - 1;
            const int expected = undone || withoutBase ? paidKeeps : 300;
            QCOMPARE(step.key + ": " + given(), step.key + QStringLiteral(": %1|%1|%1").arg(expected));
            if (!paid)
                continue;
            QCOMPARE(p.paidRows(), paidRows);
            for (const QString &row : p.fx.journal().mid(journalled))
                QVERIFY2(!row.endsWith(" p1") && !row.endsWith(" r-paid"), qPrintable(row));
        }
    }

    // An item discount given to p1, or taken off it, on an open receipt of
    // any of the content types is saved, whether or not the order carries a
    // receipt discount that is spread again; on a receipt of another type
    // (a return), or once p1 is written off, it is refused and nothing is
    // written.
    void anItemDiscountIsSavedOnEveryReceiptType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("receiptDiscount");
        QTest::addColumn<bool>("writtenOff");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("itemDiscount"); // p1's discount_amount after the last step; -1: refused
        const QJsonArray p1{QStringLiteral("p1")};
        const Step freeSum{"change_free_discount_receipt_item",
                           {{"type", "sum"}, {"value", 100}, {"uuids_array", p1}}};
        const QList<std::tuple<const char *, Steps, int>> flows{
            {"a ready item discount", {{"change_discount_receipt_item", {{"id", 3}, {"uuids_array", p1}}}}, 100},
            {"a free item percent",
             {{"change_free_discount_receipt_item", {{"type", "percent"}, {"value", 10}, {"uuids_array", p1}}}},
             100},
            {"a free item sum", {freeSum}, 100},
            {"an item discount undone", {freeSum, {"undo_discount_item", {{"uuids_array", p1}}}}, 0}};
        const QList<std::pair<const char *, bool>> cases{{"full", false}, {"advance", false},
                                                          {"pre_payment", false}, {"return", false},
                                                          {"full", true}};
        for (const auto &[type, writtenOff] : cases) {
            const bool refused = writtenOff || QLatin1String(type) == QLatin1String("return");
            for (const bool receiptDiscount : {false, true}) {
                for (const auto &[name, steps, discount] : flows)
                    QTest::addRow("%s on a %s%s receipt %s", name, writtenOff ? "written-off item of a " : "",
                                  type, receiptDiscount ? "with a receipt discount" : "alone")
                        << QString::fromLatin1(type) << receiptDiscount << writtenOff << steps
                        << (refused ? -1 : discount);
            }
        }
    }

    void anItemDiscountIsSavedOnEveryReceiptType()
    {
        QFETCH(QString, type);
        QFETCH(bool, receiptDiscount);
        QFETCH(bool, writtenOff);
        QFETCH(Steps, steps);
        QFETCH(int, itemDiscount);
        PaidFixture p(type);
        QVERIFY(p.ready);
        if (writtenOff)
            QVERIFY(p.fx.db.exec("UPDATE receipt_item SET deleted_at = 5 WHERE uuid = 'p1'"));
        if (receiptDiscount)
            QCOMPARE(p.runAll({{"change_discount_receipt", {{"id", 4}}}}), QString());
        const QStringList items = p.fx.rows("receipt_item", "*");
        const qsizetype journalled = p.fx.journal().size();

        const QString failure = p.runAll(steps);

        if (itemDiscount < 0) {
            QVERIFY2(failure.endsWith(QStringLiteral("Позиция не найдена")), qPrintable(failure));
            QCOMPARE(p.fx.rows("receipt_item", "*"), items);
            QCOMPARE(p.fx.journal().size(), journalled);
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(p.fx.scalar("SELECT discount_amount FROM receipt_item WHERE uuid = 'p1'").toInt(),
                 itemDiscount);
        QCOMPARE(p.fx.scalar("SELECT SUM(discount_amount) FROM receipt").toInt(),
                 receiptDiscount ? 300 : 0);
    }

    // 2,000 more paid receipts of the order after r-paid and r-open, the
    // middle leaf page of `receipt` overwritten, and an item "z-hidden" on
    // a receipt of that page. A discount or price flow on the order fails
    // with the database error, writes nothing and marks the file, whether it
    // meets the damage loading the order or checking the items it is given
    // (u1 on r-open reads, z-hidden's receipt does not).
    void aDamagedReceiptPageFailsTheFlow_data()
    {
        QTest::addColumn<Step>("step");
        const QJsonArray both{QStringLiteral("u1"), QStringLiteral("z-hidden")};
        QTest::newRow("a free receipt discount loading the order")
            << Step{"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}};
        QTest::newRow("a ready receipt discount loading the order")
            << Step{"change_discount_receipt", {{"id", 4}}};
        QTest::newRow("an item discount checking its items")
            << Step{"change_discount_receipt_item", {{"id", 3}, {"uuids_array", both}}};
        QTest::newRow("a free item discount checking its items")
            << Step{"change_free_discount_receipt_item",
                    {{"type", "sum"}, {"value", 10}, {"uuids_array", both}}};
        QTest::newRow("an undone item discount checking its items")
            << Step{"undo_discount_item", {{"uuids_array", both}}};
        QTest::newRow("a free price checking its items")
            << Step{"change_free_price_item", {{"uuid", "u1"}, {"value", 400}, {"uuids_array", both}}};
    }

    void aDamagedReceiptPageFailsTheFlow()
    {
        QFETCH(Step, step);
        PaidFixture p;
        QVERIFY(p.ready);
        QVERIFY(p.fx.db.exec("UPDATE receipt SET is_paid = 1 WHERE uuid = 'r-paid'"));
        const QString path = p.fx.db.db().databaseName();
        const qint64 seeded = p.fx.scalar("SELECT MAX(rowid) FROM receipt").toLongLong();
        QVERIFY(insertPaidReceipts(path, PaidOrder, 2000));
        QVERIFY(overwriteMiddleLeafPage(path, QStringLiteral("receipt")));
        const qint64 damaged = firstUnreadableRowid(path, QStringLiteral("receipt"));
        QVERIFY(damaged > seeded + 1);
        QVERIFY(p.fx.seed("receipt_item",
                          values({{"uuid", "z-hidden"},
                                  {"receipt_uuid", QStringLiteral("r-%1").arg(damaged - seeded, 4, 10,
                                                                              QLatin1Char('0'))},
                                  {"menu_id", 2}, {"quantity", 1.0}, {"menu_price", 500},
                                  {"price", 500}, {"total", 500}, {"created_at", 3},
                                  {"updated_at", 1}})));
        const QStringList items = p.fx.rows("receipt_item", "*");

        const FlowResult result = p.fx.run(step.key, step.args);

        QVERIFY(result.isFailure());
        QVERIFY2(result.second() != QStringLiteral("Позиция не найдена"), qPrintable(result.second()));
        QCOMPARE(p.fx.rows("receipt_item", "*"), items);
        QVERIFY(p.fx.journal().isEmpty());
        QVERIFY(!DbDamageMark::reason(path).isEmpty());
    }
};

VX4_REGISTER_TEST(TestPaidReceiptPricing)
#include "tst_paidreceiptpricing.moc"
