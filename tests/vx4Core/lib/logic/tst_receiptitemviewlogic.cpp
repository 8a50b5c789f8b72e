#include "appcore/appenv.h"
#include "logic/receiptitemviewlogic.h"
#include "shared/exceptions.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

namespace {
QVariantMap item(const char *uuid, const char *receipt, int menuId, int createdAt,
                 const QVariantMap &more = {})
{
    QVariantMap values{{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menuId},
                       {"created_at", createdAt}, {"menu_price", 100}, {"price", 100},
                       {"total", 100}};
    values.insert(more);
    return values;
}

// Order o1 has a shift; o2 has none, o3 an empty one. Menu 1 is plain goods,
// 2 is sold by weight, 3 is marked goods.
bool seedOrders(const ViewLogicDb &db)
{
    return db.insertAll({
        {"order", {{"uuid", "o1"}, {"shift_uuid", "s1"}}},
        {"order", {{"uuid", "o2"}, {"shift_uuid", QVariant()}}},
        {"order", {{"uuid", "o3"}, {"shift_uuid", ""}}},
        {"receipt", {{"uuid", "rF1"}, {"order_uuid", "o1"}}},
        {"receipt", {{"uuid", "rF2"}, {"order_uuid", "o1"}, {"is_paid", 1}}},
        {"receipt", {{"uuid", "rA"}, {"order_uuid", "o1"}, {"type", "advance"}}},
        {"receipt", {{"uuid", "rP"}, {"order_uuid", "o1"}, {"type", "pre_payment"}}},
        {"receipt", {{"uuid", "rP2"}, {"order_uuid", "o2"}, {"type", "pre_payment"}}},
        {"receipt", {{"uuid", "rP3"}, {"order_uuid", "o2"}, {"type", "pre_payment"}, {"is_paid", 1}}},
        {"receipt", {{"uuid", "rF3"}, {"order_uuid", "o2"}}},
        {"receipt", {{"uuid", "rP4"}, {"order_uuid", "o3"}, {"type", "pre_payment"}}},
        {"menu", {{"id", 1}, {"uuid", "m1"}, {"name", "Чай"}, {"nomenclature_id", 1}, {"kkt_payment_object_id", 1}}},
        {"menu", {{"id", 2}, {"uuid", "m2"}, {"name", "Сыр"}, {"is_bulk", 1}, {"nomenclature_id", 1}}},
        {"menu", {{"id", 3}, {"uuid", "m3"}, {"name", "Вода"}, {"nomenclature_id", 1}, {"kkt_payment_object_id", 2}}},
        {"nomenclature", {{"id", 1}, {"uuid", "n1"}, {"sale_specification", "simple"}}},
        {"kkt_payment_object", {{"id", 1}, {"system_code", "1"}}},
        {"kkt_payment_object", {{"id", 2}, {"system_code", "33"}}},
        {"receipt_item", item("i1", "rF1", 1, 30, {{"status", "ready"}})},
        {"receipt_item", item("i2", "rF2", 1, 10, {{"quantity", 2}, {"total", 180}, {"status", "preparing"}})},
        {"receipt_item", item("i3", "rF1", 1, 20, {{"status", "pending"}})},
        {"receipt_item", item("i4", "rF1", 2, 40, {{"quantity", 0.5}, {"total", 50}})},
        {"receipt_item", item("i5", "rF1", 2, 50, {{"quantity", 0.5}, {"total", 50}})},
        {"receipt_item", item("i6", "rF1", 3, 60, {{"markcode", QString::fromLatin1(QByteArray("0104601234567890").toBase64())}})},
        {"receipt_item", item("i7", "rF1", 3, 70)},
        {"receipt_item", item("i8", "rA", 1, 5)},
        {"receipt_item", item("i9", "rP", 1, 6)},
        {"receipt_item", item("i10", "rF1", 1, 7, {{"deleted_at", 1}})},
        {"receipt_item", item("i11", "rF1", 1, 80, {{"is_recipe_change", 1}})},
        {"receipt_item", item("i12", "rF1", 1, 90, {{"discount_id", 5}})},
        {"receipt_item", item("j1", "rP2", 1, 1)},
        {"receipt_item", item("j2", "rP3", 1, 2)},
        {"receipt_item", item("j3", "rF3", 1, 3)},
        {"receipt_item", item("k1", "rP4", 1, 1)},
        // Modifiers of i11: an option with its recipe, a removed ingredient
        // whose recipe is gone, a deleted row.
        {"nomenclature", {{"id", 50}, {"uuid", "n50"}, {"name", "Сироп"}}},
        {"nomenclature", {{"id", 51}, {"uuid", "n51"}, {"name", "Лимон"}}},
        {"recipe", {{"id", 60}, {"uuid", "r60"}, {"name", "Ваниль"}, {"is_active", 1}}},
        {"recipe_change_to", {{"id", 1}, {"nomenclature_id", 50}, {"nomenclature_recipe_id", 60}}},
        {"receipt_item_recipe_change", {{"uuid", "mod1"}, {"id", 1}, {"receipt_item_uuid", "i11"}, {"recipe_change_to_id", 1}, {"price", 30}, {"quantity", 1}, {"created_at", 1}}},
        {"receipt_item_recipe_change", {{"uuid", "mod2"}, {"id", 2}, {"receipt_item_uuid", "i11"}, {"is_removed", 1}, {"removed_nomenclature_uuid", "n51"}, {"removed_nomenclature_recipe_uuid", "gone"}, {"created_at", 2}}},
        {"receipt_item_recipe_change", {{"uuid", "mod3"}, {"id", 3}, {"receipt_item_uuid", "i11"}, {"recipe_change_to_id", 1}, {"deleted_at", 3}}},
    });
}

void setGrouping(AppEnv &env, bool grouped)
{
    TermianlConfig config = env.terminalConfig.get();
    config.is_group_receipt_item = grouped;
    env.terminalConfig.set(config);
}

QStringList uuidsOf(const QList<ReceiptItemRow> &rows)
{
    QStringList uuids;
    for (const ReceiptItemRow &row : rows)
        uuids << row.uuid;
    return uuids;
}
}

// The item list of an order, grouped or one row per item.
class TestReceiptItemViewLogic : public QObject
{
    Q_OBJECT

private slots:
    void groupedViewFoldsLikeItems()
    {
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        AppEnv env;
        setGrouping(env, true);

        const QList<ReceiptItemRow> rows =
            ReceiptItemViewLogic().receiptItemView(QStringLiteral("o1"), &env).result();
        QCOMPARE(rows.size(), 7);

        const ReceiptItemRow &tea = rows[0];
        QCOMPARE(tea.uuids_array, QJsonArray({"i2", "i3", "i1"})); // by creation
        QCOMPARE(tea.group_quantity, 4.0);
        QCOMPARE(tea.total_price, 380);
        QCOMPARE(tea.price, 95); // the group's average, not an item's price
        QCOMPARE(tea.count_ready_items, 1);
        QCOMPARE(tea.count_preparing_items, 2);
        QCOMPARE(tea.count_pending_items, 1);
        QCOMPARE(tea.total_by_menu_id, 8.0); // every live tea of the order, any receipt
        QCOMPARE(tea.order_uuid, QStringLiteral("o1"));
        QCOMPARE(tea.name, QStringLiteral("Чай"));
        QVERIFY(!tea.is_mark);

        // Weighed goods, marked goods, a changed recipe and another discount
        // stand alone.
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows[i].uuids_array.size(), 1);
        QStringList alone;
        for (int i = 1; i < rows.size(); ++i)
            alone << rows[i].uuids_array[0].toString();
        QCOMPARE(alone, QStringList({"i4", "i5", "i6", "i7", "i11", "i12"}));
        QVERIFY(rows[3].is_mark);
        QCOMPARE(rows[3].kpo_system_code, 33);
        QCOMPARE(rows[3].markcode, QStringLiteral("0104601234567890"));
    }

    void singleViewListsEveryItem()
    {
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        AppEnv env;
        setGrouping(env, false);

        const QList<ReceiptItemRow> rows =
            ReceiptItemViewLogic().receiptItemView(QStringLiteral("o1"), &env).result();
        QCOMPARE(uuidsOf(rows),
                 QStringList({"i2", "i3", "i1", "i4", "i5", "i6", "i7", "i11", "i12"}));
        const ReceiptItemRow &first = rows[0];
        QCOMPARE(first.group_quantity, 2.0);
        QCOMPARE(first.total_price, 180);
        QCOMPARE(first.count_preparing_items, 2);
        QCOMPARE(first.count_ready_items, 0);
        QCOMPARE(first.total_by_menu_id, 8.0);
        QVERIFY(first.uuids_array.isEmpty());
        // Marked goods are marked in this form too.
        QCOMPARE(rows[5].uuid, QStringLiteral("i6"));
        QCOMPARE(rows[5].kpo_system_code, 33);
        QVERIFY(rows[5].is_mark);
    }

    void receiptsAdmittedByTheOrdersShift_data()
    {
        QTest::addColumn<QString>("orderUuid");
        QTest::addColumn<QStringList>("uuids");
        QTest::newRow("no shift: unpaid pre-payment receipts only") << "o2" << QStringList({"j1"});
        QTest::newRow("an empty shift counts as none") << "o3" << QStringList({"k1"});
        QTest::newRow("unknown order") << "o9" << QStringList();
        QTest::newRow("an apostrophe stays inside the value") << "o1' OR '1'='1" << QStringList();
    }

    void receiptsAdmittedByTheOrdersShift()
    {
        QFETCH(QString, orderUuid);
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        AppEnv env;
        for (bool grouped : {false, true}) {
            setGrouping(env, grouped);
            const QList<ReceiptItemRow> rows =
                ReceiptItemViewLogic().receiptItemView(orderUuid, &env).result();
            QTEST(uuidsOf(rows), "uuids");
        }
    }

    void itemsCarryTheirModifiersAndThePointsFlag()
    {
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        AppEnv env;
        setGrouping(env, false);
        PointConfig point = env.pointConfig.get();
        point.is_horeca = true;
        env.pointConfig.set(point);

        const QList<ReceiptItemRow> rows =
            ReceiptItemViewLogic().receiptItemView(QStringLiteral("o1"), &env).result();
        for (const ReceiptItemRow &row : rows) {
            QVERIFY(row.is_horeca);
            QCOMPARE(row.is_have_mod, row.uuid == QLatin1String("i11"));
            QCOMPARE(row.modifiers.isEmpty(), row.uuid != QLatin1String("i11"));
        }
        const QJsonArray modifiers = rows[7].modifiers;
        QCOMPARE(modifiers.size(), 2);
        const QJsonObject option = modifiers[0].toObject();
        QCOMPARE(option.value("recipeName").toString(), QStringLiteral("Сироп (Ваниль)"));
        QCOMPARE(option.value("recipePrice").toInt(), 30);
        QCOMPARE(option.value("isRemoved").toBool(), false);
        QCOMPARE(option.value("uuid").toString(), QStringLiteral("mod1"));
        const QJsonObject removed = modifiers[1].toObject();
        QCOMPARE(removed.value("recipeName").toString(), QStringLiteral("Лимон"));
        QCOMPARE(removed.value("isRemoved").toBool(), true);
    }

    void aWorkerThreadGetsAFinishedViewWithModifiers()
    {
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        AppEnv env;
        setGrouping(env, true);
        // A thread of its own: a pool task waited for here could run on this
        // (the GUI) thread instead.
        bool finished = false;
        QList<ReceiptItemRow> rows;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QFuture<QList<ReceiptItemRow>> view =
                ReceiptItemViewLogic().receiptItemView(QStringLiteral("o1"), &env);
            finished = view.isFinished();
            rows = view.result();
        }));
        worker->start();
        QVERIFY(worker->wait(kEventPatienceMs));
        QVERIFY(finished);
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[5].modifiers.size(), 2);
    }

    void aFailingModifiersReadFailsTheView()
    {
        ViewLogicDb db;
        QVERIFY(seedOrders(db));
        QVERIFY(db.exec(QStringLiteral("DROP TABLE recipe_change_to")));
        AppEnv env;
        QVERIFY_THROWS_EXCEPTION(
            DBException, ReceiptItemViewLogic().receiptItemView(QStringLiteral("o1"), &env).result());
    }

    void anEmptyItemUuidHasNoModifiersAtOnce()
    {
        ViewLogicDb db;
        const QFuture<QJsonArray> modifiers = ReceiptItemViewLogic().arrayModifiers(QString());
        QVERIFY(modifiers.isFinished());
        QVERIFY(modifiers.result().isEmpty());
    }
};

VX4_REGISTER_TEST(TestReceiptItemViewLogic)
#include "tst_receiptitemviewlogic.moc"
