#include "flows/flowfactory.h"
#include "itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSet>
#include <QtTest>

namespace {
using SeedRows::values;

const QString OwnOrder = QStringLiteral("00000000-0000-4000-8000-0000000000e1");
const QString OtherOrder = QStringLiteral("00000000-0000-4000-8000-0000000000e2");

// A flow that takes item uuids, given those of another order: its arguments
// and the message it refuses with.
struct ItemFlowCase
{
    QJsonObject args;
    QString message;
};

// Every registered flow that takes item or receipt uuids. "x" is an item of
// the other order, "u" one of the current order.
QMap<QString, ItemFlowCase> flowsTakingItems()
{
    const QJsonArray other{QStringLiteral("x")};
    const QString change = QStringLiteral("Невозможно изменить заказ");
    const QString discount = QStringLiteral("Невозможно применить скидку!");
    return {
        {"down_receipt_item_qty", {{{"qty", 0}, {"uuids_array", other}}, change}},
        {"up_receipt_item_qty", {{{"qty", 3}, {"uuids_array", other}}, change}},
        {"change_receipt_item_bulk_qty", {{{"uuid", "x"}, {"qty", 0.5}}, change}},
        {"change_receipt_item_recipe",
         {{{"receipt_item_uuid", "x"}, {"mod_items", QJsonObject{{"modItems", QJsonArray{}}}}},
          QStringLiteral("Невозможно изменить заказ!")}},
        // The single uuid only chooses the menu rule; the price goes to "u".
        {"change_free_price_item",
         {{{"uuid", "x"}, {"value", 0}, {"uuids_array", QJsonArray{QStringLiteral("u")}}},
          QStringLiteral("Невозможно применить цену")}},
        {"change_discount_receipt_item", {{{"id", 3}, {"uuids_array", other}}, discount}},
        {"change_free_discount_receipt_item",
         {{{"type", "percent"}, {"value", 10}, {"uuids_array", other}}, discount}},
        {"undo_discount_item",
         {{{"uuids_array", other}}, QStringLiteral("Невозможно отменить скидку")}},
    };
}

// Flows that take items of any order: the comment (as its rules say) and the
// kitchen's status steps, which no terminal runs on a selected order.
QMap<QString, QJsonObject> flowsTakingAnyOrder()
{
    return {
        {"change_receipt_item_comment",
         {{"comment", "no onions"}, {"uuids_array", QJsonArray{QStringLiteral("x")}}}},
        {"receipt_item_status", {{"uuid", "x"}}},
    };
}

// The flows that take no item or receipt uuid.
QSet<QString> flowsTakingNoItems()
{
    return {
        "create_order", "select_order", "reset_selected_order", "remove_order", "clear_order",
        "hard_remove_order", "change_parameters_order_flow", "order_status",
        "change_delivery_order_status_flow", "change_stop_list_menu_flow",
        "change_favorite_menu_flow", "remove_db", "create_receipt_item", "change_discount_receipt",
        "change_free_discount_receipt", "undo_discount_receipt", "open_shift", "close_shift",
        "open_personal_shift", "close_personal_shift", "auth_domain", "auth_qr", "auth_pin_code",
        "init_user_flow", "logout_user", "create_client", "open_order_booking_flow",
        "booking_advance_flow", "booking_table_flow", "delete_booking_table_flow",
        "create_keg_flow", "edit_keg_flow", "attach_keg_flow", "detach_keg_flow", "spill_keg_flow",
        "delete_keg_flow", "save_warehouse_api_flow", "remove_warehouse_api_flow",
    };
}

// OwnOrder (current) with r1 holding u (menu 1, free price); OtherOrder with
// r2 holding x and y (menu 2), paid or not.
struct TwoOrders
{
    ItemFlowEnv fx;
    bool ready = false;

    explicit TwoOrders(bool otherPaid)
    {
        const auto item = [this](const char *uuid, const char *receipt, int menu) {
            return fx.seed("receipt_item",
                           values({{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menu},
                                   {"quantity", 1.0}, {"menu_price", 300}, {"price", 300},
                                   {"total", 300}, {"discount_amount", 30},
                                   {"discount_base_sum", 30}, {"status", "pending"},
                                   {"created_at", 1}, {"updated_at", 1}}));
        };
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 300},
                                       {"is_free_price", 1}, {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 300},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("order", values({{"uuid", OwnOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("order", values({{"uuid", OtherOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r1"}, {"order_uuid", OwnOrder}, {"type", "full"}}))
            && fx.seed("receipt", values({{"uuid", "r2"}, {"order_uuid", OtherOrder},
                                          {"type", "full"}, {"is_paid", otherPaid ? 1 : 0}}))
            && item("u", "r1", 1) && item("x", "r2", 2) && item("y", "r2", 2) && fx.loadModels();
        fx.select(OwnOrder);
    }

    // Every row of the tables a receipt-item flow writes.
    QStringList content() const
    {
        QStringList all;
        for (const char *table : {"order", "receipt", "receipt_item", "receipt_item_recipe_change",
                                  "keg", "keg_action"})
            all += fx.rows(QString::fromLatin1(table), QStringLiteral("*"));
        return all;
    }
};
}

// A flow changes only items of the order it works on: an item uuid of
// another order, paid or not, is refused before anything is read or written.
class TestOtherOrderItems : public QObject
{
    Q_OBJECT

private slots:
    // A flow added later lands in one of the three lists, or this fails.
    void everyRegisteredFlowIsClassified()
    {
        const QStringList keys = FlowFactory::registry().keys();
        const QSet<QString> registered(keys.cbegin(), keys.cend());
        QSet<QString> classified = flowsTakingNoItems();
        for (const QString &key : flowsTakingItems().keys())
            classified.insert(key);
        for (const QString &key : flowsTakingAnyOrder().keys())
            classified.insert(key);
        QCOMPARE(registered - classified, QSet<QString>());
        QCOMPARE(classified - registered, QSet<QString>());
    }

    void refusesItemsOfAnotherOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("otherPaid");
        const QMap<QString, ItemFlowCase> flows = flowsTakingItems();
        for (auto it = flows.cbegin(); it != flows.cend(); ++it) {
            for (const bool paid : {false, true}) {
                QTest::addRow("%s, %s", qPrintable(it.key()), paid ? "paid" : "unpaid")
                    << it.key() << paid;
            }
        }
        QTest::newRow("change_free_price_item's items, unpaid")
            << QStringLiteral("change_free_price_item:items") << false;
    }

    void refusesItemsOfAnotherOrder()
    {
        QFETCH(QString, key);
        QFETCH(bool, otherPaid);
        TwoOrders orders(otherPaid);
        QVERIFY(orders.ready);
        ItemFlowCase flow;
        if (key.endsWith(QLatin1String(":items"))) {
            key.chop(6);
            flow = {{{"uuid", "u"}, {"value", 100}, {"uuids_array", QJsonArray{QStringLiteral("x")}}},
                    QStringLiteral("Невозможно применить цену")};
        } else {
            flow = flowsTakingItems().value(key);
        }
        const QStringList before = orders.content();
        const QStringList journal = orders.fx.journal();

        const FlowResult result = orders.fx.run(key, flow.args);

        QCOMPARE(result.first(), flow.message);
        QCOMPARE(result.second(), QStringLiteral("Позиция не найдена"));
        QCOMPARE(orders.content(), before);
        QCOMPARE(orders.fx.journal(), journal);
    }

    void someFlowsTakeItemsOfAnyOrder_data()
    {
        QTest::addColumn<QString>("key");
        for (const QString &key : flowsTakingAnyOrder().keys())
            QTest::newRow(qPrintable(key)) << key;
    }

    void someFlowsTakeItemsOfAnyOrder()
    {
        QFETCH(QString, key);
        TwoOrders orders(true);
        QVERIFY(orders.ready);
        const QStringList before = orders.fx.rows("receipt_item", "*", "uuid = 'x'");

        const FlowResult result = orders.fx.run(key, flowsTakingAnyOrder().value(key));

        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " / " + result.second()));
        QVERIFY(orders.fx.rows("receipt_item", "*", "uuid = 'x'") != before);
    }
};

VX4_REGISTER_TEST(TestOtherOrderItems)
#include "tst_otherorderitems.moc"
