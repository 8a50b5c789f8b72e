#include "../receiptitem/itemflowenv.h"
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
// (menu 2 at 500), both "full" and unpaid until the case pays r-paid;
// discount 3 is 10 %, client c1 has the client discount 6 of 5 %.
struct PaidFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    PaidFixture()
    {
        const auto item = [this](const char *uuid, const char *receipt, int menu, int price,
                                 int createdAt) {
            return fx.seed("receipt_item",
                           values({{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menu},
                                   {"quantity", 1.0}, {"menu_price", price}, {"price", price},
                                   {"total", price}, {"discount_amount", 0},
                                   {"discount_receipt", 0}, {"created_at", createdAt},
                                   {"updated_at", 1}}));
        };
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 1000},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 500},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("discount", values({{"id", 6}, {"uuid", "d6"}, {"percent", 500},
                                           {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "c1"}, {"discount_id", 6}}))
            && fx.seed("order", values({{"uuid", PaidOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r-paid"}, {"order_uuid", PaidOrder},
                                          {"type", "full"}}))
            && fx.seed("receipt", values({{"uuid", "r-open"}, {"order_uuid", PaidOrder},
                                          {"type", "full"}}))
            && item("p1", "r-paid", 1, 1000, 1) && item("u1", "r-open", 2, 500, 2)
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
// gets discounts and prices: every calculation takes only the unpaid receipts.
class TestPaidReceiptPricing : public QObject
{
    Q_OBJECT

private slots:
    void thePaidReceiptKeepsItsAmounts_data()
    {
        QTest::addColumn<Steps>("beforePayment");
        QTest::addColumn<Steps>("afterPayment");
        // discount_amount|discount_receipt|total of u1, then r-open's discount_amount
        QTest::addColumn<QString>("openItem");
        QTest::addColumn<int>("openDiscount");

        const Steps receiptSumBefore{
            {"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}}};
        QTest::newRow("a ready receipt discount after the payment")
            << Steps{} << Steps{{"change_discount_receipt", {{"id", 3}}}} << "0|50|450" << 50;
        QTest::newRow("a free percent receipt discount after the payment")
            << Steps{}
            << Steps{{"change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}}}
            << "0|50|450" << 50;
        QTest::newRow("a free sum receipt discount after the payment")
            << Steps{} << Steps{{"change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}}}
            << "0|300|200" << 300;
        // Before the payment the sum of 300 went 200 to p1 and 100 to u1:
        // r-open keeps its 100.
        QTest::newRow("an item discount after a receipt discount given before the payment")
            << receiptSumBefore
            << Steps{{"change_discount_receipt_item", {{"id", 3}, {"uuids_array", openItem()}}}}
            << "50|100|350" << 100;
        QTest::newRow("a free item discount after a receipt discount given before the payment")
            << receiptSumBefore
            << Steps{{"change_free_discount_receipt_item",
                      {{"type", "percent"}, {"value", 10}, {"uuids_array", openItem()}}}}
            << "50|100|350" << 100;
        QTest::newRow("a free price after a receipt discount given before the payment")
            << receiptSumBefore
            << Steps{{"change_free_price_item",
                      {{"uuid", "u1"}, {"value", 400}, {"uuids_array", openItem()}}}}
            << "0|100|300" << 100;
        // 5 % of the 450 left after the item discount, rounded half up.
        QTest::newRow("an item discount after a client attached after the payment")
            << Steps{}
            << Steps{{"change_parameters_order_flow", {{"order_uuid", PaidOrder}, {"client_uuid", "c1"}}},
                     {"change_discount_receipt_item", {{"id", 3}, {"uuids_array", openItem()}}}}
            << "50|23|427" << 23;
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
        QVERIFY(!written.isEmpty());
        for (const QString &row : written)
            QVERIFY2(!row.endsWith(" p1") && !row.endsWith(" r-paid"), qPrintable(row));
        QTEST(p.fx.scalar("SELECT discount_amount || '|' || discount_receipt || '|' || total "
                          "FROM receipt_item WHERE uuid = 'u1'").toString(),
              "openItem");
        QTEST(p.fx.scalar("SELECT discount_amount FROM receipt WHERE uuid = 'r-open'").toInt(),
              "openDiscount");
    }
};

VX4_REGISTER_TEST(TestPaidReceiptPricing)
#include "tst_paidreceiptpricing.moc"
