#include "orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// A receipt state that the removal rule judges: receipts and items seeded on
// the order "o-1".
struct RemovalCase
{
    QString receiptType;
    int receiptPaid = 0;
    int receiptPrinted = 0;
    bool liveItem = false;
};

void seedRemovalCase(const OrderFlowBench &bench, const RemovalCase &c)
{
    if (c.receiptType.isEmpty())
        return;
    QVERIFY(bench.seedReceipt("r-1", "o-1",
                              SeedRows::values({{"type", c.receiptType},
                                                {"is_paid", c.receiptPaid},
                                                {"is_printed", c.receiptPrinted}})));
    if (c.liveItem)
        QVERIFY(bench.seedItem("i-1", "r-1"));
}

bool seedJournalRow(const OrderFlowBench &bench, const QString &uuid, const QString &table,
                    const QString &entity, int sent)
{
    return bench.seed("sync", SeedRows::values({{"uuid", uuid}, {"entity_uuid", entity},
                                                {"name", table}, {"body", "{}"},
                                                {"is_sync", sent}, {"updated_at", 1}}));
}

// Order "o-1": a deleted item with a recipe change on a full receipt, a live
// item on a pre-payment receipt; order "o-2" with its own receipt and item;
// unsent journal rows of both and a sent one of o-1.
void seedTwoOrders(const OrderFlowBench &bench)
{
    QVERIFY(bench.seedOrder("o-1"));
    QVERIFY(bench.seedOrder("o-2", SeedRows::values({{"number", "2"}})));
    QVERIFY(bench.seedReceipt("r-1", "o-1"));
    QVERIFY(bench.seedReceipt("r-2", "o-1", SeedRows::values({{"type", "pre_payment"}})));
    QVERIFY(bench.seedReceipt("r-9", "o-2"));
    QVERIFY(bench.seedItem("i-1", "r-1", SeedRows::values({{"deleted_at", 50}})));
    QVERIFY(bench.seedItem("i-2", "r-2"));
    QVERIFY(bench.seedItem("i-9", "r-9"));
    QVERIFY(bench.seed("receipt_item_recipe_change",
                       SeedRows::values({{"uuid", "c-1"}, {"receipt_item_uuid", "i-1"},
                                         {"created_at", 1}, {"updated_at", 1}})));
    QVERIFY(seedJournalRow(bench, "s-1", "order", "o-1", 0));
    QVERIFY(seedJournalRow(bench, "s-2", "receipt", "r-1", 0));
    QVERIFY(seedJournalRow(bench, "s-3", "receipt_item", "i-1", 0));
    QVERIFY(seedJournalRow(bench, "s-4", "receipt_item_recipe_change", "c-1", 0));
    QVERIFY(seedJournalRow(bench, "s-5", "receipt_item", "i-2", 0));
    QVERIFY(seedJournalRow(bench, "s-6", "order", "o-1", 1));
    QVERIFY(seedJournalRow(bench, "s-7", "order", "o-2", 0));
    QVERIFY(seedJournalRow(bench, "s-8", "receipt_item", "i-9", 0));
}

// Rows of the four order tables, by uuid.
QStringList orderRows(const OrderFlowBench &bench)
{
    QStringList rows;
    for (const char *table : {"`order`", "receipt", "receipt_item", "receipt_item_recipe_change"}) {
        QSqlQuery query(bench.db.db());
        query.exec(QStringLiteral("SELECT uuid FROM %1 ORDER BY uuid").arg(table));
        while (query.next())
            rows << query.value(0).toString();
    }
    return rows;
}

QStringList journalUuids(const OrderFlowBench &bench)
{
    QStringList rows;
    QSqlQuery query(bench.db.db());
    query.exec(QStringLiteral("SELECT uuid FROM sync ORDER BY uuid"));
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}
}

Q_DECLARE_METATYPE(RemovalCase)

// Soft removal: the order and its open booking are marked deleted.
class TestRemoveOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void removesTheOrderWithItsBooking()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedOrder("o-2"));
        const QString old = QStringLiteral("2026-01-01T00:00:00.000+00:00");
        QVERIFY(bench.seed("table_booking", SeedRows::values({{"uuid", "b-1"}, {"order_uuid", "o-1"},
                                                              {"created_at", old},
                                                              {"updated_at", old}})));
        for (const char *link : {"l-1", "l-2"})
            QVERIFY(bench.seed("table_booking_to_table",
                               SeedRows::values({{"uuid", link}, {"table_booking_uuid", "b-1"},
                                                 {"created_at", old}, {"updated_at", old}})));
        QVERIFY(bench.seed("table_booking_to_table",
                           SeedRows::values({{"uuid", "l-gone"}, {"table_booking_uuid", "b-1"},
                                             {"created_at", old}, {"updated_at", old},
                                             {"deleted_at", old}})));
        bench.env.selectedOrder.set(bench.storedOrder("o-2"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("remove_order", {{"uuid", "o-1"}}), QStringList());

        const Order removed = bench.storedOrder("o-1");
        QVERIFY(removed.deleted_at > 0);
        QCOMPARE(removed.updated_at, removed.deleted_at);
        QCOMPARE(bench.storedOrder("o-2").deleted_at, qlonglong(0));
        const QString stamp =
            bench.value("SELECT deleted_at FROM table_booking WHERE uuid = 'b-1'").toString();
        QVERIFY(stamp.endsWith("+00:00") && stamp != old);
        QCOMPARE(bench.count(QStringLiteral(
                     "SELECT COUNT(*) FROM (SELECT updated_at AS t FROM table_booking UNION ALL "
                     "SELECT deleted_at FROM table_booking UNION ALL SELECT updated_at FROM "
                     "table_booking_to_table WHERE uuid <> 'l-gone' UNION ALL SELECT deleted_at "
                     "FROM table_booking_to_table WHERE uuid <> 'l-gone') WHERE t = '%1'")
                                 .arg(stamp)),
                 6);
        QCOMPARE(bench.value("SELECT deleted_at FROM table_booking_to_table WHERE uuid = 'l-gone'")
                     .toString(),
                 old);
        QCOMPARE(bench.journal(),
                 (QStringList{"order o-1", "table_booking b-1", "table_booking_to_table l-1",
                              "table_booking_to_table l-2"}));
        QVERIFY(bench.journalBody("o-1").contains("deleted_at"));
        QCOMPARE(bench.journalBody("l-1").value("deleted_at").toString(), stamp);

        QVERIFY(bench.env.selectedOrder.get().uuid.isEmpty());
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"order"});
    }

    void refusedByTheRemovalRule_data()
    {
        QTest::addColumn<bool>("shiftClosed");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("orderPaid");
        QTest::addColumn<RemovalCase>("receipts");
        QTest::addColumn<QString>("reason");
        QTest::newRow("shift closed") << true << "o-1" << 0 << RemovalCase{} << "Смена закрыта";
        QTest::newRow("no such order") << false << "o-missing" << 0 << RemovalCase{}
                                       << "Невалидный заказ";
        QTest::newRow("order paid") << false << "o-1" << 1 << RemovalCase{} << "Заказ оплачен";
        QTest::newRow("live item on a full receipt")
            << false << "o-1" << 0 << RemovalCase{"full", 0, 0, true}
            << "Сначала удалите позиции из заказа";
        QTest::newRow("paid full receipt") << false << "o-1" << 0 << RemovalCase{"full", 1, 0, false}
                                           << "Заказ частично оплачен";
        QTest::newRow("printed unpaid advance receipt")
            << false << "o-1" << 0 << RemovalCase{"advance", 0, 1, false}
            << "В заказе чек ожидает подтверждения";
    }
    void refusedByTheRemovalRule()
    {
        QFETCH(bool, shiftClosed);
        QFETCH(QString, uuid);
        QFETCH(int, orderPaid);
        QFETCH(RemovalCase, receipts);
        QFETCH(QString, reason);
        for (const char *key : {"remove_order", "hard_remove_order"}) {
            OrderFlowBench bench;
            if (shiftClosed)
                bench.openShift(1000, 2000);
            QVERIFY(bench.seedOrder("o-1", SeedRows::values({{"is_paid", orderPaid}})));
            seedRemovalCase(bench, receipts);
            bench.env.selectedOrder.set(bench.storedOrder("o-1"));
            const QStringList before = orderRows(bench);
            const QString argument = QLatin1String(key) == QLatin1String("remove_order")
                                         ? QStringLiteral("uuid")
                                         : QStringLiteral("order_uuid");

            QCOMPARE(bench.run(key, {{argument, uuid}}),
                     (QStringList{"Невозможно удалить заказ!", reason}));
            QCOMPARE(orderRows(bench), before);
            QCOMPARE(bench.storedOrder("o-1").deleted_at, qlonglong(0));
            QVERIFY(bench.journal().isEmpty());
            QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-1"));
        }
    }
};

// Hard removal: the order and its content are deleted, with their unsent
// journal rows.
class TestHardRemoveOrderFlow : public QObject
{
    Q_OBJECT

private slots:
    void deletesTheOrderAndItsUnsentJournal()
    {
        OrderFlowBench bench;
        seedTwoOrders(bench);
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QSignalSpy inserted(bench.env.syncModel.get(), &SyncModel::inserted);

        QCOMPARE(bench.run("hard_remove_order", {{"order_uuid", "o-1"}}), QStringList());

        QCOMPARE(orderRows(bench), (QStringList{"o-2", "r-9", "i-9"}));
        QCOMPARE(journalUuids(bench), (QStringList{"s-6", "s-7", "s-8"}));
        QVERIFY(bench.env.selectedOrder.get().uuid.isEmpty());
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                 (TableSet{"order", "receipt", "receipt_item", "receipt_item_recipe_change",
                           "receipt_item_status_at"}));
        QCOMPARE(inserted.count(), 0);
    }

    // Keg draws and preparation times of the removed items: their unsent
    // journal rows go, and the preparation times themselves; those of other
    // orders, the sent rows and the keg's own rows stay.
    void removesWhatNamesTheDeletedItems()
    {
        OrderFlowBench bench;
        seedTwoOrders(bench);
        for (const auto &[uuid, item] : {std::pair{"ka-2", "i-2"}, std::pair{"ka-9", "i-9"}})
            QVERIFY(bench.seed("keg_action",
                               SeedRows::values({{"uuid", uuid}, {"keg_uuid", "k-1"}, {"type", "sale"},
                                                 {"receipt_item_uuid", item}, {"created_at", 1},
                                                 {"updated_at", 1}})));
        for (const auto &[uuid, item] :
             {std::pair{"st-1", "i-1"}, std::pair{"st-2", "i-2"}, std::pair{"st-9", "i-9"}})
            QVERIFY(bench.seed("receipt_item_status_at",
                               SeedRows::values({{"uuid", uuid}, {"receipt_item_uuid", item},
                                                 {"preparing_at", 5}, {"created_at", 1},
                                                 {"updated_at", 1}})));
        const struct
        {
            const char *uuid, *table, *entity;
            int sent;
        } journal[] = {{"s-ka2", "keg_action", "ka-2", 0},
                       {"s-ka9", "keg_action", "ka-9", 0},
                       {"s-keg", "keg", "k-1", 0},
                       {"s-st1", "receipt_item_status_at", "st-1", 0},
                       {"s-st2", "receipt_item_status_at", "st-2", 1},
                       {"s-st9", "receipt_item_status_at", "st-9", 0}};
        for (const auto &row : journal)
            QVERIFY(seedJournalRow(bench, row.uuid, row.table, row.entity, row.sent));

        QCOMPARE(bench.run("hard_remove_order", {{"order_uuid", "o-1"}}), QStringList());

        QCOMPARE(journalUuids(bench),
                 (QStringList{"s-6", "s-7", "s-8", "s-ka9", "s-keg", "s-st2", "s-st9"}));
        QCOMPARE(bench.value("SELECT group_concat(uuid) FROM receipt_item_status_at").toString(),
                 QStringLiteral("st-9"));
        QCOMPARE(bench.count("SELECT COUNT(*) FROM keg_action"), 2);
    }

    void aFailureAfterTheDeletesPutsEverythingBack()
    {
        OrderFlowBench bench;
        seedTwoOrders(bench);
        bench.env.selectedOrder.set(bench.storedOrder("o-1"));
        // The order row goes last: everything before it was deleted already.
        QVERIFY(bench.db.exec("CREATE TRIGGER vx_test_keep_order BEFORE DELETE ON `order` "
                              "BEGIN SELECT RAISE(ABORT, 'order kept'); END"));
        const QStringList rows = orderRows(bench);
        const QStringList journal = journalUuids(bench);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        const QStringList result = bench.run("hard_remove_order", {{"order_uuid", "o-1"}});
        QCOMPARE(result.size(), 2);
        QVERIFY2(result.at(1).contains("order kept"), qPrintable(result.join('|')));
        QCOMPARE(orderRows(bench), rows);
        QCOMPARE(journalUuids(bench), journal);
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-1"));
        QCoreApplication::processEvents();
        QCOMPARE(tables.count(), 0);
    }

    void aClearedOrderCanBeRemoved()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1"));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        QCOMPARE(bench.run("hard_remove_order", {{"order_uuid", "o-1"}}),
                 (QStringList{"Невозможно удалить заказ!", "Сначала удалите позиции из заказа"}));
        QCOMPARE(bench.run("clear_order", {{"uuid", "o-1"}}), QStringList());
        QCOMPARE(bench.run("hard_remove_order", {{"order_uuid", "o-1"}}), QStringList());
        QVERIFY(orderRows(bench).isEmpty());
        // The clearing's own journal rows were unsent: they go too.
        QVERIFY(bench.journal().isEmpty());
    }
};

VX4_REGISTER_TEST(TestRemoveOrderFlow)
VX4_REGISTER_TEST(TestHardRemoveOrderFlow)
#include "tst_removeorderflow.moc"
