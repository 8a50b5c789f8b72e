#include "orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// "status|table|created_by|comment|client" of the stored order.
QString orderHeader(const OrderFlowBench &bench, const QString &uuid)
{
    return bench
        .value(QStringLiteral("SELECT status || '|' || IFNULL(table_uuid, '') || '|' || "
                              "IFNULL(created_by, 0) || '|' || IFNULL(comment, '') || '|' || "
                              "IFNULL(client_uuid, '') FROM `order` WHERE uuid = '%1'")
                   .arg(uuid))
        .toString();
}

void seedParametersOrder(const OrderFlowBench &bench)
{
    QVERIFY(bench.seedOrder("o-1", SeedRows::values({{"table_uuid", "t-old"}, {"created_by", 3},
                                                     {"comment", "old"},
                                                     {"client_uuid", "c-old"}})));
}
}

// The header of an order changes, a client's simple discount is spread over
// its receipts, and the order becomes current.
class TestChangeParametersOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void changesTheHeader_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("header");
        QTest::newRow("no arguments: the current order, only updated_at")
            << QJsonObject() << "created|t-old|3|old|c-old";
        QTest::newRow("status, table and user")
            << QJsonObject{{"order_uuid", "o-1"}, {"order_status", "cooking"},
                           {"table_uuid", "t-new"}, {"user_id", 9}}
            << "cooking|t-new|9|old|c-old";
        QTest::newRow("user 0 keeps the creator") << QJsonObject{{"user_id", 0}}
                                                  << "created|t-old|3|old|c-old";
        QTest::newRow("an empty comment is kept") << QJsonObject{{"comment", ""}}
                                                  << "created|t-old|3|old|c-old";
        QTest::newRow("clear comment") << QJsonObject{{"clear_comment", true}}
                                       << "created|t-old|3||c-old";
        QTest::newRow("new comment") << QJsonObject{{"comment", "без лука"}}
                                     << "created|t-old|3|без лука|c-old";
        QTest::newRow("unpin client") << QJsonObject{{"un_pin_client", true}}
                                      << "created|t-old|3|old|";
        QTest::newRow("a client without a discount")
            << QJsonObject{{"client_uuid", "c-plain"}} << "created|t-old|3|old|c-plain";
    }
    void changesTheHeader()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, header);
        OrderFlowBench bench;
        seedParametersOrder(bench);
        QVERIFY(bench.seedOrder("o-other"));
        QVERIFY(bench.seed("client", SeedRows::values({{"uuid", "c-plain"}})));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("change_parameters_order_flow", args), QStringList());
        QCOMPARE(orderHeader(bench, "o-1"), header);
        QVERIFY(bench.storedOrder("o-1").updated_at > 100);
        QCOMPARE(bench.journal(), QStringList{"order o-1"});
        QCOMPARE(bench.env.selectedOrder.get().updated_at, bench.storedOrder("o-1").updated_at);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
    }

    void anotherOrderBecomesCurrent()
    {
        OrderFlowBench bench;
        seedParametersOrder(bench);
        QVERIFY(bench.seedOrder("o-other"));
        bench.env.selectedOrder.set(bench.storedOrder("o-other"));
        QCOMPARE(bench.run("change_parameters_order_flow",
                           {{"order_uuid", "o-1"}, {"order_status", "cooking"}}),
                 QStringList());
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-1"));
        QCOMPARE(bench.env.selectedOrder.get().status, QString("cooking"));
    }

    void appliesTheClientsDiscount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("totalSpent");
        QTest::addColumn<bool>("unpin");
        QTest::addColumn<int>("percent");  // on the receipt, 0: untouched
        QTest::addColumn<int>("discount"); // the item's discount_receipt
        QTest::addColumn<QString>("client");
        QTest::newRow("stepped by what the client spent")
            << "client_simple" << 3000 << false << 1500 << 1500 << "c-1";
        QTest::newRow("no step below the spending: the discount's own percent")
            << "client_simple" << 500 << false << 1000 << 1000 << "c-1";
        QTest::newRow("unpinned at once: the discount stays")
            << "client_simple" << 3000 << true << 1500 << 1500 << "";
        QTest::newRow("not a simple client discount") << "simple" << 3000 << false << 0 << 0
                                                      << "c-1";
    }
    void appliesTheClientsDiscount()
    {
        QFETCH(QString, type);
        QFETCH(int, totalSpent);
        QFETCH(bool, unpin);
        QFETCH(int, percent);
        QFETCH(int, discount);
        QFETCH(QString, client);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        QVERIFY(bench.seed("discount", SeedRows::values({{"id", 4}, {"type", type},
                                                         {"percent", 1000}, {"is_steps", 1}})));
        QVERIFY(bench.seed("discount_step", SeedRows::values({{"id", 1}, {"discount_id", 4},
                                                              {"percent", 1500},
                                                              {"up_amount", 1000}})));
        QVERIFY(bench.seed("discount_step", SeedRows::values({{"id", 2}, {"discount_id", 4},
                                                              {"percent", 2000},
                                                              {"up_amount", 5000}})));
        QVERIFY(bench.seed("client", SeedRows::values({{"uuid", "c-1"}, {"discount_id", 4},
                                                       {"total_spent", totalSpent}})));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("change_parameters_order_flow",
                           {{"order_uuid", "o-1"}, {"client_uuid", "c-1"},
                            {"un_pin_client", unpin}}),
                 QStringList());

        QCOMPARE(bench.value("SELECT IFNULL(client_uuid, '') FROM `order`").toString(), client);
        QCOMPARE(bench.value("SELECT IFNULL(discount_base_percent, 0) FROM receipt").toInt(),
                 percent);
        QCOMPARE(bench.value("SELECT IFNULL(discount_receipt, 0) FROM receipt_item").toInt(),
                 discount);
        QCOMPARE(bench.value("SELECT total FROM receipt_item").toInt(), 10000 - discount);
        QTRY_COMPARE(tables.count(), 1);
        if (percent) {
            QCOMPARE(bench.journal(), (QStringList{"receipt_item i-1", "receipt r-1", "order o-1"}));
            QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                     (TableSet{"order", "receipt", "receipt_item", "receipt_item_recipe_change"}));
        } else {
            QCOMPARE(bench.journal(), QStringList{"order o-1"});
            QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
        }
    }

    // A client's simple discount replaces the percent the receipts hold, a
    // previous client's or one the cashier gave, whatever it gives, 0 %
    // included (a wrong card scanned first, then the guest's own); a client
    // with no such discount changes no money figure. rF holds f1 (1000) and
    // f2 (500); the step before leaves 10 % of them on it.
    void aClientsDiscountReplacesThePercentBefore_data()
    {
        QTest::addColumn<QString>("before"); // a client's uuid, or "manual" for a free 10 %
        QTest::addColumn<QString>("client"); // the client attached then
        QTest::addColumn<int>("held");       // rF's discount_amount after
        QTest::addColumn<int>("percent");    // rF's discount_base_percent after
        QTest::newRow("a client's 0 % after a client's 10 %") << "c-10" << "c-0" << 0 << 0;
        QTest::newRow("a stepped card at its 0 % step after a client's 10 %")
            << "c-10" << "c-step0" << 0 << 0;
        QTest::newRow("a client without a discount after a client's 10 %")
            << "c-10" << "c-plain" << 150 << 1000;
        QTest::newRow("a client whose discount is not a client's simple one after a client's 10 %")
            << "c-10" << "c-other" << 150 << 1000;
        QTest::newRow("a stepped card at its 7 % step after a client's 10 %")
            << "c-10" << "c-step7" << 105 << 700;
        QTest::newRow("a client's 0 % after a manual 10 %") << "manual" << "c-0" << 0 << 0;
        QTest::newRow("a client without a discount after a manual 10 %")
            << "manual" << "c-plain" << 150 << 1000;
    }
    void aClientsDiscountReplacesThePercentBefore()
    {
        QFETCH(QString, before);
        QFETCH(QString, client);
        QFETCH(int, held);
        QFETCH(int, percent);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("rF", "o-1"));
        QVERIFY(bench.seedItem("f1", "rF", {{"menu_price", 1000}, {"price", 1000}, {"total", 1000}}));
        QVERIFY(bench.seedItem("f2", "rF", {{"menu_id", 2}, {"menu_price", 500}, {"price", 500},
                                            {"total", 500}}));
        const auto discount = [&bench](int id, const char *type, int percent, bool steps = false) {
            return bench.seed("discount", SeedRows::values({{"id", id}, {"type", type},
                                                            {"percent", percent}, {"is_steps", steps}}));
        };
        const auto clientOf = [&bench](const char *uuid, int discountId, int spent = 0) {
            return bench.seed("client", SeedRows::values({{"uuid", uuid}, {"discount_id", discountId},
                                                          {"total_spent", spent}}));
        };
        // Card 12 gives 5 % by itself, 0 % from its first step and 7 % from
        // a spending of 1000 on.
        QVERIFY(discount(10, "client_simple", 1000) && discount(11, "client_simple", 0)
                && discount(12, "client_simple", 500, true) && discount(13, "simple", 2000));
        QVERIFY(bench.seed("discount_step", SeedRows::values({{"id", 1}, {"discount_id", 12},
                                                              {"percent", 0}, {"up_amount", 0}})));
        QVERIFY(bench.seed("discount_step", SeedRows::values({{"id", 2}, {"discount_id", 12},
                                                              {"percent", 700}, {"up_amount", 1000}})));
        QVERIFY(clientOf("c-10", 10) && clientOf("c-0", 11) && clientOf("c-step0", 12, 100)
                && clientOf("c-step7", 12, 2000) && clientOf("c-plain", 0) && clientOf("c-other", 13));
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        const auto attach = [&bench](const QString &uuid) {
            return bench.run("change_parameters_order_flow",
                             {{"order_uuid", "o-1"}, {"client_uuid", uuid}});
        };
        const auto rF = [&bench] {
            return bench.value("SELECT discount_amount || '|' || discount_base_percent FROM receipt")
                .toString();
        };

        QCOMPARE(before == "manual"
                     ? bench.run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}})
                     : attach(before),
                 QStringList());
        QCOMPARE(rF(), QStringLiteral("150|1000"));
        QCOMPARE(attach(client), QStringList());

        QCOMPARE(bench.value("SELECT client_uuid FROM `order`").toString(), client);
        QCOMPARE(rF(), QStringLiteral("%1|%2").arg(held).arg(percent));
        QCOMPARE(bench.value("SELECT SUM(discount_receipt) || '|' || SUM(total) FROM receipt_item")
                     .toString(),
                 QStringLiteral("%1|%2").arg(held).arg(1500 - held));
        QCOMPARE(bench.value("SELECT discount_base_percent FROM `order`").toInt(), percent);
    }

    // What was paid keeps its price: the client's discount goes onto the
    // unpaid receipt only, of whichever type the order's discounts lie on
    // (full, advance, pre-payment); a receipt of another type takes none.
    void aClientRepricesOnlyTheUnpaidReceipts_data()
    {
        QTest::addColumn<QString>("type"); // of r-1, the unpaid receipt
        QTest::addColumn<bool>("reprices");
        QTest::newRow("a full receipt") << "full" << true;
        QTest::newRow("an advance receipt") << "advance" << true;
        QTest::newRow("a pre-payment receipt") << "pre_payment" << true;
        QTest::newRow("a return receipt") << "return" << false;
    }
    void aClientRepricesOnlyTheUnpaidReceipts()
    {
        QFETCH(QString, type);
        QFETCH(bool, reprices);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1", {{"type", type}}));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        QVERIFY(bench.seedReceipt("r-paid", "o-1", {{"is_paid", 1}}));
        QVERIFY(bench.seedItem("i-paid", "r-paid"));
        QVERIFY(bench.seed("discount", SeedRows::values({{"id", 4}, {"type", "client_simple"},
                                                         {"percent", 1000}})));
        QVERIFY(bench.seed("client", SeedRows::values({{"uuid", "c-1"}, {"discount_id", 4}})));

        QCOMPARE(bench.run("change_parameters_order_flow",
                           {{"order_uuid", "o-1"}, {"client_uuid", "c-1"}}),
                 QStringList());

        QCOMPARE(bench.value("SELECT group_concat(uuid || '=' || IFNULL(discount_base_percent, 0)) "
                             "FROM (SELECT * FROM receipt ORDER BY uuid)")
                     .toString(),
                 reprices ? QStringLiteral("r-1=1000,r-paid=0") : QStringLiteral("r-1=0,r-paid=0"));
        QCOMPARE(bench.value("SELECT group_concat(uuid || '=' || total) "
                             "FROM (SELECT * FROM receipt_item ORDER BY uuid)")
                     .toString(),
                 reprices ? QStringLiteral("i-1=9000,i-paid=10000")
                          : QStringLiteral("i-1=10000,i-paid=10000"));
        QCOMPARE(bench.journal(), reprices ? (QStringList{"receipt_item i-1", "receipt r-1", "order o-1"})
                                           : QStringList{"order o-1"});
    }

    // A row without identity is never written.
    void anUnknownOrderIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("uuid not stored") << QJsonObject{{"order_uuid", "o-missing"}};
        QTest::newRow("no uuid and no current order") << QJsonObject{{"comment", "x"}};
    }
    void anUnknownOrderIsRefused()
    {
        QFETCH(QJsonObject, args);
        OrderFlowBench bench;
        QCOMPARE(bench.run("change_parameters_order_flow", args),
                 (QStringList{"Заказ не найден!", ""}));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM `order`"), 0);
        QVERIFY(bench.journal().isEmpty());
        QVERIFY(bench.env.selectedOrder.get().uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestChangeParametersOrderFlow)
#include "tst_changeparametersorderflow.moc"
