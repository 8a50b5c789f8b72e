#include "../receiptitem/itemflowenv.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {
using SeedRows::values;

const QString DiscountOrder = QStringLiteral("00000000-0000-4000-8000-0000000000a1");

QString discountClock(int secondsFromNow)
{
    return QTime::currentTime().addSecs(secondsFromNow).toString(QStringLiteral("hh:mm"));
}

QString discountToday()
{
    static const char *days[] = {"monday", "tuesday", "wednesday", "thursday",
                                 "friday", "saturday", "sunday"};
    return QString::fromLatin1(days[QDate::currentDate().dayOfWeek() - 1]);
}

QString discountSchedule(const QString &day, const QString &from, const QString &to)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{day, QJsonArray{QJsonArray{from, to}}}}).toJson(QJsonDocument::Compact));
}

// DiscountOrder (shift s1) with receipt r1 ("full") holding i1 (older) and
// i2 at 1000 each; discounts 3 (10 %) and 4 (a sum of 300).
struct DiscountFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    explicit DiscountFixture(const QString &schedule = QString(), QVariantMap receipt = {},
                             QVariantMap order = {})
    {
        QVariantMap receiptRow = values({{"uuid", "r1"}, {"order_uuid", DiscountOrder}, {"type", "full"}});
        for (auto it = receipt.cbegin(); it != receipt.cend(); ++it)
            receiptRow.insert(it.key(), it.value());
        QVariantMap orderRow = values({{"uuid", DiscountOrder}, {"shift_uuid", "s1"}});
        for (auto it = order.cbegin(); it != order.cend(); ++it)
            orderRow.insert(it.key(), it.value());
        ready = fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 1000},
                                       {"max_discount_percent", 100.0}}))
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000},
                                           {"schedule", schedule}}))
            && fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"sum", 300},
                                           {"calc_type", "sum"}}))
            && fx.seed("order", orderRow) && fx.seed("receipt", receiptRow)
            && item("i1", 1) && item("i2", 2) && fx.loadModels();
        fx.select(DiscountOrder);
    }

    bool item(const char *uuid, qint64 createdAt, QVariantMap extra = {}) const
    {
        QVariantMap row = values({{"uuid", uuid}, {"receipt_uuid", "r1"}, {"menu_id", 1},
                                  {"quantity", 1.0}, {"menu_price", 1000}, {"price", 1000},
                                  {"total", 1000}, {"discount_amount", 0}, {"discount_receipt", 0},
                                  {"created_at", createdAt}, {"updated_at", 1}});
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        return fx.seed("receipt_item", row);
    }

    // uuid|discount_amount|discount_receipt|total|discount_id of the items.
    QStringList items() const
    {
        return fx.rows("receipt_item", "discount_amount, discount_receipt, total, "
                                       "COALESCE(discount_id, 0)");
    }
};

const QString CompOrder = QStringLiteral("00000000-0000-4000-8000-0000000000a2");

// CompOrder with the full receipt r-full holding f1 (menu 1 at 1000) and f2
// (menu 2 at 500), and the advance receipt r-adv holding a1 (menu 3 at
// 1000); discounts 3 (10 %) and 4 (a sum of 300).
struct CompFixture
{
    ItemFlowEnv fx;
    bool ready = false;

    CompFixture()
    {
        const auto menu = [this](int id, const char *uuid, int price) {
            return fx.seed("menu", values({{"id", id}, {"uuid", uuid}, {"price", price},
                                           {"max_discount_percent", 100.0}}));
        };
        ready = fx.isReady() && menu(1, "m1", 1000) && menu(2, "m2", 500) && menu(3, "m3", 1000)
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"sum", 300},
                                           {"calc_type", "sum"}}))
            && fx.seed("order", values({{"uuid", CompOrder}, {"shift_uuid", "s1"}}))
            && fx.seed("receipt", values({{"uuid", "r-full"}, {"order_uuid", CompOrder},
                                          {"type", "full"}}))
            && fx.seed("receipt", values({{"uuid", "r-adv"}, {"order_uuid", CompOrder},
                                          {"type", "advance"}}))
            && fx.seedItem("f1", "r-full", 1, 1000, 1) && fx.seedItem("f2", "r-full", 2, 500, 2)
            && fx.seedItem("a1", "r-adv", 3, 1000, 3) && fx.loadModels();
        fx.select(CompOrder);
    }

    // Runs a step {"key", "args"}; an empty text on success.
    QString run(const QJsonObject &step)
    {
        if (step.isEmpty())
            return {};
        const FlowResult result = fx.run(step.value("key").toString(), step.value("args").toObject());
        return result.isFailure() ? step.value("key").toString() + ": " + result.second() : QString();
    }
};

QJsonObject compStep(const char *key, const QJsonObject &args)
{
    return {{"key", QLatin1String(key)}, {"args", args}};
}

QJsonObject compPrice(const char *named, int value, const QJsonArray &uuids)
{
    return compStep("change_free_price_item",
                    {{"uuid", QLatin1String(named)}, {"value", value}, {"uuids_array", uuids}});
}
}

// Applying and undoing list and free discounts on the current order.
class TestDiscountFlows : public QObject
{
    Q_OBJECT

private slots:
    void receiptDiscountFollowsItsSchedule_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("description"); // empty: applied
        const QString expired = "Срок действия скидки истек";
        QTest::newRow("no schedule") << QString() << "";
        QTest::newRow("a pair holding now")
            << discountSchedule(discountToday(), discountClock(-3600), discountClock(3600)) << "";
        QTest::newRow("a pair that does not hold now")
            << discountSchedule(discountToday(), discountClock(3600), discountClock(7200)) << expired;
        QTest::newRow("an overnight pair holding now")
            << discountSchedule(discountToday(), discountClock(7200), discountClock(3600)) << "";
        QTest::newRow("pairs on another day only")
            << discountSchedule(discountToday() == "monday" ? "tuesday" : "monday",
                                discountClock(3600), discountClock(7200))
            << "";
    }

    void receiptDiscountFollowsItsSchedule()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, description);
        DiscountFixture d(schedule);
        QVERIFY(d.ready);
        QSignalSpy changed(&d.fx.env, &AppEnv::tablesChanged);
        const FlowResult result = d.fx.run("change_discount_receipt", {{"id", 3}});
        QCOMPARE(result.second(), description);
        if (!description.isEmpty()) {
            QCOMPARE(result.first(), QStringLiteral("Невозможно применить скидку!"));
            QCOMPARE(d.fx.journal(), QStringList());
            QTest::qWait(20);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(d.items(), (QStringList{"i1|0|100|900|0", "i2|0|100|900|0"}));
        QCOMPARE(d.fx.scalar("SELECT discount_id || '|' || discount_amount || '|' || "
                             "discount_base_percent FROM receipt").toString(),
                 QStringLiteral("3|200|1000"));
        QCOMPARE(d.fx.storedOrder(DiscountOrder).discount_id, 3);
        QCOMPARE(d.fx.env.selectedOrder.get().discount_base_percent, 1000);
        QTRY_COMPARE(changed.count(), 1);
    }

    void itemDiscount_data()
    {
        QTest::addColumn<int>("receiptPercent");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("without a receipt discount only the chosen item is saved")
            << 0 << QStringList{"i1|100|0|900|3", "i2|0|0|1000|0"}
            << QStringList{"receipt_item i1"};
        QTest::newRow("with a receipt discount the order is spread again")
            << 1000 << QStringList{"i1|100|90|810|3", "i2|0|100|900|0"}
            << QStringList{"receipt_item i1", "receipt_item i2", "receipt r1", "order " + DiscountOrder};
    }

    void itemDiscount()
    {
        QFETCH(int, receiptPercent);
        DiscountFixture d(QString(), values({{"discount_base_percent", receiptPercent}}));
        QVERIFY(d.ready);
        const FlowResult result = d.fx.run("change_discount_receipt_item",
                                           {{"id", 3}, {"uuids_array", QJsonArray{"i1"}}});
        QVERIFY2(!result.isFailure(), qPrintable(result.first() + " " + result.second()));
        QTEST(d.items(), "items");
        QTEST(d.fx.journal(), "journal");
        QCOMPARE(d.fx.scalar("SELECT discount_uuid FROM receipt_item WHERE uuid = 'i1'").toString(),
                 QStringLiteral("d3"));
    }

    void itemDiscountWithoutItemsIsRefused()
    {
        DiscountFixture d;
        QVERIFY(d.ready);
        const FlowResult result = d.fx.run("change_discount_receipt_item", {{"id", 3}});
        QCOMPARE(result.first(), QStringLiteral("Не найдены позиции"));
        QCOMPARE(result.second(), QString());
    }

    // Undoing an item discount keeps the item's share of the receipt's sum.
    void undoItemDiscount()
    {
        DiscountFixture d(QString(), values({{"discount_base_sum", 100}, {"discount_amount", 100}}));
        QVERIFY(d.ready);
        QVERIFY(d.fx.db.exec("UPDATE receipt_item SET discount_amount = 100, discount_receipt = 50, "
                             "discount_id = 3, discount_uuid = 'd3', discount_base_percent = 1000, "
                             "total = 850 WHERE uuid = 'i1'"));
        QVERIFY(d.fx.db.exec("UPDATE receipt_item SET discount_receipt = 50, total = 950 "
                             "WHERE uuid = 'i2'"));
        // Only the first uuid is asked about; the second is reset all the same.
        QVERIFY(!d.fx.run("undo_discount_item", {{"uuids_array", QJsonArray{"i1", "i2"}}}).isFailure());
        QCOMPARE(d.items(), (QStringList{"i1|0|50|950|0", "i2|0|50|950|0"}));
        QCOMPARE(d.fx.scalar("SELECT COALESCE(discount_uuid, '') FROM receipt_item WHERE uuid = 'i1'")
                     .toString(),
                 QString());
        QCOMPARE(d.fx.scalar("SELECT discount_base_percent FROM receipt_item WHERE uuid = 'i1'")
                     .toDouble(),
                 0.0);
    }

    void undoItemDiscountRefusals_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("description");
        QTest::newRow("an item without discount") << "i1" << "Скидка отсутствует";
        QTest::newRow("an unknown item") << "nothing" << "Невалидная позиция";
    }

    void undoItemDiscountRefusals()
    {
        QFETCH(QString, first);
        DiscountFixture d;
        QVERIFY(d.ready);
        const FlowResult result = d.fx.run("undo_discount_item", {{"uuids_array", QJsonArray{first, "i2"}}});
        QCOMPARE(result.first(), QStringLiteral("Невозможно отменить скидку"));
        QTEST(result.second(), "description");
    }

    // Undoing the receipt discount clears every item's share and the
    // receipts' and order's fields; item discounts stay.
    void undoReceiptDiscount()
    {
        DiscountFixture d(QString(),
                          values({{"discount_base_percent", 1000}, {"discount_amount", 195},
                                  {"discount_id", 3}}),
                          values({{"discount_id", 3}, {"discount_base_percent", 1000}}));
        QVERIFY(d.ready);
        QVERIFY(d.fx.db.exec("UPDATE receipt_item SET discount_amount = 50, discount_receipt = 95, "
                             "total = 855 WHERE uuid = 'i1'"));
        QVERIFY(d.fx.db.exec("UPDATE receipt_item SET discount_receipt = 100, total = 900 "
                             "WHERE uuid = 'i2'"));
        d.fx.select(DiscountOrder);
        QVERIFY(!d.fx.run("undo_discount_receipt", {}).isFailure());
        QCOMPARE(d.items(), (QStringList{"i1|50|0|950|0", "i2|0|0|1000|0"}));
        QCOMPARE(d.fx.scalar("SELECT COALESCE(discount_id, 0) || '|' || discount_amount || '|' || "
                             "discount_base_percent || '|' || discount_base_sum FROM receipt")
                     .toString(),
                 QStringLiteral("0|0|0|0"));
        const Order current = d.fx.env.selectedOrder.get();
        QCOMPARE(current.discount_id, 0);
        QCOMPARE(current.discount_base_percent, 0);
        QCOMPARE(current.discount_base_sum, 0);
        QCOMPARE(d.fx.storedOrder(DiscountOrder).discount_id, 0);
    }

    void undoReceiptDiscountOfAClient_data()
    {
        QTest::addColumn<QString>("clientDiscountType"); // empty: no client
        QTest::addColumn<bool>("changeClient");
        QTest::addColumn<QString>("message"); // empty: accepted silently
        QTest::newRow("a change of client keeps the client's discount") << "client_simple" << true << "";
        QTest::newRow("the client's own discount may not be undone")
            << "client_simple" << false << "Невозможно отменить скидку клиента";
        QTest::newRow("another client discount") << "simple" << false << "Невозможно отменить скидку";
        QTest::newRow("no client") << "" << true << "Невозможно отменить скидку";
    }

    void undoReceiptDiscountOfAClient()
    {
        QFETCH(QString, clientDiscountType);
        QFETCH(bool, changeClient);
        QFETCH(QString, message);
        DiscountFixture d(QString(), {},
                          clientDiscountType.isEmpty() ? QVariantMap() : values({{"client_uuid", "cl1"}}));
        QVERIFY(d.ready);
        if (!clientDiscountType.isEmpty()) {
            QVERIFY(d.fx.seed("discount", values({{"id", 5}, {"uuid", "d5"},
                                                  {"type", clientDiscountType}})));
            QVERIFY(d.fx.seed("client", values({{"uuid", "cl1"}, {"discount_id", 5}})));
        }
        QSignalSpy changed(&d.fx.env, &AppEnv::tablesChanged);
        const FlowResult result =
            d.fx.run("undo_discount_receipt", {{"is_change_client", changeClient}});
        QCOMPARE(ItemFlowEnv::message(result), message);
        if (!message.isEmpty())
            QCOMPARE(result.second(), QStringLiteral("Скидка отсутствует"));
        QCOMPARE(d.fx.journal(), QStringList());
        QTest::qWait(20);
        QCOMPARE(changed.count(), 0);
    }

    void freeReceiptDiscount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("order"); // discount_base_percent|discount_base_sum
        QTest::newRow("12.5 percent") << "percent" << 12.5
                                      << QStringList{"i1|0|125|875|0", "i2|0|125|875|0"} << "1250|0";
        QTest::newRow("a sum of 99.9 is 99") << "sum" << 99.9
                                             << QStringList{"i1|0|50|950|0", "i2|0|49|951|0"} << "0|99";
    }

    void freeReceiptDiscount()
    {
        QFETCH(QString, type);
        QFETCH(double, value);
        DiscountFixture d(QString(), values({{"discount_id", 3}}), values({{"discount_id", 3}}));
        QVERIFY(d.ready);
        QVERIFY(!d.fx.run("change_free_discount_receipt", {{"type", type}, {"value", value}}).isFailure());
        QTEST(d.items(), "items");
        const Order stored = d.fx.storedOrder(DiscountOrder);
        QTEST(QStringLiteral("%1|%2").arg(stored.discount_base_percent).arg(stored.discount_base_sum),
              "order");
        QCOMPARE(stored.discount_id, 0);
        QCOMPARE(d.fx.scalar("SELECT COALESCE(discount_id, 0) FROM receipt").toInt(), 0);
    }

    void freeItemDiscount_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("item");
        QTest::newRow("10 percent") << QJsonValue(10) << "i1|100|0|900|0";
        QTest::newRow("12.5 reads as 0") << QJsonValue(12.5) << "i1|0|0|1000|0";
    }

    void freeItemDiscount()
    {
        QFETCH(QJsonValue, value);
        DiscountFixture d;
        QVERIFY(d.ready);
        QVERIFY(d.fx.db.exec("UPDATE receipt_item SET discount_id = 3, discount_uuid = 'd3' "
                             "WHERE uuid = 'i1'"));
        QVERIFY(!d.fx.run("change_free_discount_receipt_item",
                          {{"type", "percent"}, {"value", value}, {"uuids_array", QJsonArray{"i1"}}})
                     .isFailure());
        QTEST(d.items().value(0), "item");
        QCOMPARE(d.fx.scalar("SELECT COALESCE(discount_uuid, '') FROM receipt_item WHERE uuid = 'i1'")
                     .toString(),
                 QString());
    }

    void freeDiscountRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString refused = "Невозможно применить скидку!";
        const QString invalid = "Некорректное значение";
        QTest::newRow("a negative receipt discount")
            << "change_free_discount_receipt" << QJsonObject{{"type", "sum"}, {"value", -1}}
            << refused << invalid;
        QTest::newRow("a percent that does not fit")
            << "change_free_discount_receipt" << QJsonObject{{"type", "percent"}, {"value", 3e7}}
            << refused << invalid;
        QTest::newRow("a sum that does not fit")
            << "change_free_discount_receipt" << QJsonObject{{"type", "sum"}, {"value", 1e300}}
            << refused << invalid;
        QTest::newRow("a negative item discount")
            << "change_free_discount_receipt_item"
            << QJsonObject{{"type", "sum"}, {"value", -5}, {"uuids_array", QJsonArray{"i1"}}}
            << refused << invalid;
        QTest::newRow("an item percent that does not fit")
            << "change_free_discount_receipt_item"
            << QJsonObject{{"type", "percent"}, {"value", 30000000}, {"uuids_array", QJsonArray{"i1"}}}
            << refused << invalid;
        QTest::newRow("no items") << "change_free_discount_receipt_item"
                                  << QJsonObject{{"type", "sum"}, {"value", 5}} << "Не найдены позиции"
                                  << "";
    }

    void freeDiscountRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        DiscountFixture d;
        QVERIFY(d.ready);
        const FlowResult result = d.fx.run(key, args);
        QTEST(result.first(), "message");
        QTEST(result.second(), "description");
        QCOMPARE(d.fx.journal(), QStringList());
    }

    // Items of a paid receipt, or of another order, are neither re-priced
    // nor discounted through the current order.
    void itemsOutsideTheUnpaidReceiptsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const QString discount = "Невозможно применить скидку!";
        const QString notFound = "Позиция не найдена";
        const QStringList keys{"change_discount_receipt_item", "change_free_discount_receipt_item",
                               "undo_discount_item", "change_free_price_item"};
        const QStringList messages{discount, discount, "Невозможно отменить скидку",
                                   "Невозможно применить цену"};
        for (int i = 0; i < keys.size(); ++i) {
            QTest::addRow("%s on another order's item", qPrintable(keys[i]))
                << keys[i] << "i-other" << messages[i] << notFound;
            // Undoing is an edit of the order, which a paid receipt refuses first.
            if (keys[i] == QLatin1String("undo_discount_item"))
                QTest::addRow("%s on a paid receipt's item", qPrintable(keys[i]))
                    << keys[i] << "i-paid" << "Невозможно изменить заказ" << "Заказ частично оплачен";
            else
                QTest::addRow("%s on a paid receipt's item", qPrintable(keys[i]))
                    << keys[i] << "i-paid" << messages[i] << notFound;
        }
    }

    void itemsOutsideTheUnpaidReceiptsAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, item);
        DiscountFixture d;
        QVERIFY(d.ready);
        // The current order has a paid receipt only where its item is named.
        QVERIFY(d.fx.seed("receipt", values({{"uuid", "r-paid"},
                                             {"order_uuid", item == "i-paid" ? DiscountOrder : "o-other"},
                                             {"type", "full"}, {"is_paid", 1}})));
        QVERIFY(d.fx.seed("order", values({{"uuid", "o-other"}, {"shift_uuid", "s1"}})));
        QVERIFY(d.fx.seed("receipt", values({{"uuid", "r-other"}, {"order_uuid", "o-other"},
                                             {"type", "full"}})));
        // Both carry a discount, so that undoing it passes the item rule.
        const QVariantMap discounted = values({{"discount_amount", 100}, {"discount_id", 3},
                                               {"total", 900}});
        QVariantMap paid = discounted;
        paid.insert("receipt_uuid", "r-paid");
        QVariantMap other = discounted;
        other.insert("receipt_uuid", "r-other");
        QVERIFY(d.item("i-paid", 3, paid));
        QVERIFY(d.item("i-other", 4, other));
        const QStringList before = d.items();

        const FlowResult result = d.fx.run(key, {{"id", 3},
                                                 {"type", "sum"},
                                                 {"value", 500},
                                                 {"uuid", item},
                                                 {"uuids_array", QJsonArray{item, "i1"}}});
        QTEST(result.first(), "message");
        QTEST(result.second(), "description");
        QCOMPARE(d.items(), before);
        QCOMPARE(d.fx.journal(), QStringList());
    }

    // A price that falls below an item's discount: the item discount is
    // applied again to the new price (a sum cut to it, a percent or a list
    // discount worked out on it, and still named, so it comes back with the
    // price), every position the price reaches gets its own again, and the
    // receipt discount is spread over what the items still cost. The same
    // flow once more changes no figure.
    void aPriceBelowTheItemDiscount_data()
    {
        QTest::addColumn<QJsonObject>("itemDiscount"); // on f1
        QTest::addColumn<QJsonObject>("receiptDiscount");
        QTest::addColumn<QJsonObject>("price");
        QTest::addColumn<QStringList>("items"); // uuid|discount_amount|discount_receipt|total
        QTest::addColumn<QStringList>("receipts"); // uuid|discount_amount
        QTest::addColumn<QString>("order");      // discount_base_sum|discount_base_percent
        QTest::addColumn<int>("back"); // f1's item discount at a price of 800 again; -1: not asked

        const QJsonArray f1{QStringLiteral("f1")};
        const QList<std::tuple<const char *, QJsonObject, int>> itemDiscounts{
            {"an item sum",
             compStep("change_free_discount_receipt_item", {{"type", "sum"}, {"value", 900}, {"uuids_array", f1}}),
             0},
            {"an item percent",
             compStep("change_free_discount_receipt_item",
                      {{"type", "percent"}, {"value", 40}, {"uuids_array", f1}}),
             320},
            {"a ready item discount", compStep("change_discount_receipt_item", {{"id", 3}, {"uuids_array", f1}}),
             80}};
        // Over f2 (500) and a1 (1000) once f1 costs nothing.
        const QStringList sumSpread{"a1|0|200|800", "f1|0|0|0", "f2|0|100|400"};
        const QList<std::tuple<const char *, QJsonObject, QStringList, QStringList, QString>> receiptDiscounts{
            {"a free sum", compStep("change_free_discount_receipt", {{"type", "sum"}, {"value", 300}}),
             sumSpread, {"r-adv|200", "r-full|100"}, "300|0"},
            {"a ready sum", compStep("change_discount_receipt", {{"id", 4}}), sumSpread,
             {"r-adv|200", "r-full|100"}, "300|0"},
            {"a receipt percent", compStep("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}),
             {"a1|0|100|900", "f1|0|0|0", "f2|0|50|450"}, {"r-adv|100", "r-full|50"}, "0|1000"}};
        for (const auto &[itemName, itemStep, back] : itemDiscounts) {
            for (const auto &[receiptName, receiptStep, items, receipts, order] : receiptDiscounts)
                QTest::addRow("a comp of an item holding %s under %s", itemName, receiptName)
                    << itemStep << receiptStep << compPrice("f1", 0, f1) << items << receipts << order
                    << back;
        }

        // f1 with 10 %, then 800 on f1 and f2 whichever of them is named.
        const QJsonObject readyOnF1 = std::get<1>(itemDiscounts.at(2));
        const QJsonArray both{QStringLiteral("f1"), QStringLiteral("f2")};
        for (const char *named : {"f1", "f2"}) {
            QTest::addRow("one price over two positions, %s named", named)
                << readyOnF1 << QJsonObject() << compPrice(named, 800, both)
                << QStringList{"a1|0|0|1000", "f1|80|0|720", "f2|0|0|800"}
                << QStringList{"r-adv|0", "r-full|0"} << "0|0" << -1;
            QTest::addRow("one price over two positions, %s named, under a free sum", named)
                << readyOnF1 << std::get<1>(receiptDiscounts.at(0)) << compPrice(named, 800, both)
                << QStringList{"a1|0|119|881", "f1|80|86|634", "f2|0|95|705"}
                << QStringList{"r-adv|119", "r-full|181"} << "300|0" << -1;
        }

        // A price below the receipt share f1 held: the share is spread again,
        // so it must not cap the item discount at the new price.
        QTest::addRow("a price below the receipt share, a ready item percent under a receipt percent")
            << readyOnF1 << compStep("change_free_discount_receipt", {{"type", "percent"}, {"value", 50}})
            << compPrice("f1", 100, f1) << QStringList{"a1|0|500|500", "f1|10|45|45", "f2|0|250|250"}
            << QStringList{"r-adv|500", "r-full|295"} << "0|5000" << 80;
        QTest::addRow("a price below the receipt share, an item sum under a free sum")
            << std::get<1>(itemDiscounts.at(0)) << std::get<1>(receiptDiscounts.at(0))
            << compPrice("f1", 100, f1) << QStringList{"a1|0|200|800", "f1|100|0|0", "f2|0|100|400"}
            << QStringList{"r-adv|200", "r-full|100"} << "300|0"
            << -1;
    }

    void aPriceBelowTheItemDiscount()
    {
        QFETCH(QJsonObject, itemDiscount);
        QFETCH(QJsonObject, receiptDiscount);
        QFETCH(QJsonObject, price);
        QFETCH(int, back);
        CompFixture c;
        QVERIFY(c.ready);
        for (const QJsonObject &step : {itemDiscount, receiptDiscount, price}) {
            QCOMPARE(c.run(step), QString());
            QCOMPARE(c.fx.brokenMoney(), QString());
        }
        const auto figures = [&c] {
            return c.fx.rows("receipt_item", "discount_amount, discount_receipt, total");
        };
        QTEST(figures(), "items");
        QTEST(c.fx.rows("receipt", "COALESCE(discount_amount, 0)"), "receipts");
        QTEST(c.fx.scalar("SELECT COALESCE(discount_base_sum, 0) || '|' || "
                          "COALESCE(discount_base_percent, 0) FROM `order`").toString(),
              "order");

        // Touching the order again leaves every amount, and writes nothing.
        const QStringList before = figures();
        const QStringList receipts = c.fx.rows("receipt", "discount_amount, discount_base_sum");
        const qsizetype journalled = c.fx.journal().size();
        QCOMPARE(c.run(price), QString());
        QCOMPARE(figures(), before);
        QCOMPARE(c.fx.rows("receipt", "discount_amount, discount_base_sum"), receipts);
        QCOMPARE(c.fx.journal().size(), journalled);

        if (back < 0)
            return;
        QCOMPARE(c.run(compPrice("f1", 800, {QStringLiteral("f1")})), QString());
        QCOMPARE(c.fx.brokenMoney(), QString());
        QCOMPARE(c.fx.scalar("SELECT discount_amount FROM receipt_item WHERE uuid = 'f1'").toInt(), back);
    }

    void journalFailureLeavesTheOrder()
    {
        DiscountFixture d;
        QVERIFY(d.ready);
        QVERIFY(d.fx.breakJournal());
        const Order before = d.fx.env.selectedOrder.get();
        QVERIFY(d.fx.run("change_discount_receipt", {{"id", 3}}).isFailure());
        QCOMPARE(d.items(), (QStringList{"i1|0|0|1000|0", "i2|0|0|1000|0"}));
        QCOMPARE(d.fx.scalar("SELECT COALESCE(discount_id, 0) FROM receipt").toInt(), 0);
        QCOMPARE(d.fx.env.selectedOrder.get().discount_id, before.discount_id);
        QCOMPARE(d.fx.env.selectedOrder.get().updated_at, before.updated_at);
    }
};

VX4_REGISTER_TEST(TestDiscountFlows)
#include "tst_discountflows.moc"
