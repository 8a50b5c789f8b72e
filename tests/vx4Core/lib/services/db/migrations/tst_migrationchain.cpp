#include "schematestdb.h"
#include "testrunner.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QtTest>

namespace {
int indexOf(const QString &name)
{
    const auto migrations = pointMigrations();
    for (size_t i = 0; i < migrations.size(); ++i) {
        if (migrations[i]->name() == name)
            return int(i);
    }
    return -1;
}

// A database as the first release left it, with orders, receipts,
// fiscal-register tasks and journal rows in it.
void makeVersionOne(const ScratchDb &scratch)
{
    QVERIFY(runPending(scratch.db(), 1).ok);
    QCOMPARE(scratch.recordedNames(), QStringList{QStringLiteral("InitMigration")});
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO config (key, value) VALUES ('last_update', '1700000000')")));
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO `order` (id, uuid, shift_uuid, table_id, number, status, is_paid, comment,"
        " created_at, updated_at) VALUES"
        " (1, 'o-1', 's-1', 3, 12, 'ready', 1, 'by the window', 1700000000, 1700000100),"
        " (2, 'o-2', 's-1', NULL, 13, 'created', 0, NULL, 1700000200, 1700000200)")));
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO receipt (id, uuid, shift_uuid, order_uuid, legal_entity_id, type, is_paid,"
        " total_amount, created_at) VALUES"
        " (1, 'r-1', 's-1', 'o-1', 5, 'sale', 1, 45000, 1700000050),"
        " (2, 'r-2', 's-1', 'o-2', 5, 'sale', 0, 1200, 1700000250)")));
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body, answer,"
        " is_completed) VALUES"
        " ('t-1', 1700000300, 'Front desk', '0001', 'print_receipt', '{\"r\":\"r-1\"}', '{\"ok\":true}', 1)")));
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body,"
        " is_completed) VALUES ('t-2', 1700000400, 'Front desk', '0001', 'close_shift', '{}', 0)")));
    QVERIFY(scratch.exec(QStringLiteral(
        "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES"
        " ('j-1', 'o-1', 'order', '{\"a\":1}', 1),"
        " ('j-2', 'r-1', 'receipt', '{\"b\":2}', 0),"
        " ('j-3', 'o-2', 'order', '{\"c\":3}', 0)")));
}

void verifyVersionOneRowsKept(const ScratchDb &scratch)
{
    QCOMPARE(scratch.texts(QStringLiteral(
                 "SELECT id, uuid, shift_uuid, table_uuid, number, typeof(number), status, source,"
                 " source_type, is_paid, comment, created_at, updated_at FROM `order` ORDER BY id")),
             QStringList({"1|o-1|s-1||12|text|ready|local|self|1|by the window|1700000000|1700000100",
                          "2|o-2|s-1||13|text|created|local|self|0|NULL|1700000200|1700000200"}));
    QCOMPARE(scratch.texts(QStringLiteral(
                 "SELECT id, uuid, shift_uuid, order_uuid, legal_entity_uuid, type, is_paid,"
                 " total_amount, created_at, return_uuid FROM receipt ORDER BY id")),
             QStringList({"1|r-1|s-1|o-1|NULL|sale|1|45000|1700000050|NULL",
                          "2|r-2|s-1|o-2|NULL|sale|0|1200|1700000250|NULL"}));
    // The old tasks are kept as raw register commands; their time becomes created_at.
    QCOMPARE(scratch.texts(QStringLiteral(
                 "SELECT uuid, kkt_task_uuid, kkt_uuid, kkt_name, name, body, answer, is_completed,"
                 " created_at FROM kkt_task_raw ORDER BY uuid")),
             QStringList({"t-1|NULL||Front desk|print_receipt|{\"r\":\"r-1\"}|{\"ok\":true}|1|1700000300",
                          "t-2|NULL||Front desk|close_shift|{}|{}|0|1700000400"}));
    QCOMPARE(scratch.value(QStringLiteral("SELECT count(*) FROM kkt_task")).toInt(), 0);
    QCOMPARE(scratch.texts(QStringLiteral(
                 "SELECT id, uuid, entity_uuid, name, body, is_sync, updated_by, updated_at"
                 " FROM sync ORDER BY id")),
             QStringList({"1|j-1|o-1|order|{\"a\":1}|1|NULL|NULL",
                          "2|j-2|r-1|receipt|{\"b\":2}|0|NULL|NULL",
                          "3|j-3|o-2|order|{\"c\":3}|0|NULL|NULL"}));
}

QList<ColumnInfo> sortedColumns(const QSqlDatabase &db, const QString &table)
{
    QList<ColumnInfo> columns = columnsOf(db, table);
    std::sort(columns.begin(), columns.end(),
              [](const ColumnInfo &a, const ColumnInfo &b) { return a.name < b.name; });
    return columns;
}
}

// An older database brought to the current schema migration by migration.
class TestMigrationChain : public QObject
{
    Q_OBJECT

private slots:
    void chainGivesTheOneStepSchema()
    {
        ScratchDb chained;
        ScratchDb fresh;
        QVERIFY(runPending(chained.db()).ok);
        QVERIFY(startDatabase(fresh.db()).ok);

        QCOMPARE(chained.recordedNames(), fresh.recordedNames());
        QCOMPARE(chained.tables(), fresh.tables());
        // The hot queries find the same indexes on either road.
        const QStringList indexes = {
            QStringLiteral("order idx_order_shift_uuid (shift_uuid, deleted_at)"),
            QStringLiteral("receipt idx_receipt_order_uuid (order_uuid, deleted_at)"),
            QStringLiteral("receipt_item idx_receipt_item_receipt_uuid"
                           " (receipt_uuid, in_work, deleted_at, status)")};
        QCOMPARE(namedIndexesOf(fresh.db()), indexes);
        QCOMPARE(namedIndexesOf(chained.db()), indexes);
        for (const QString &table : fresh.tables()) {
            QList<ColumnInfo> expected = sortedColumns(fresh.db(), table);
            if (table == QLatin1String("printer_task")) {
                // Older task rows needed these defaults; a fresh table has none.
                for (ColumnInfo &column : expected) {
                    if (column.name == QLatin1String("status"))
                        column.defaultValue = QStringLiteral("'done'");
                    if (column.name == QLatin1String("attempts"))
                        column.defaultValue = QStringLiteral("1");
                }
            }
            QVERIFY2(sortedColumns(chained.db(), table) == expected, qPrintable(table));
            QCOMPARE(uniqueKeysOf(chained.db(), table), uniqueKeysOf(fresh.db(), table));
        }

        QStringList differences;
        for (const TableShape &shape : currentShapes()) {
            const QString difference = checkTable(chained.db(), shape, true);
            if (!difference.isEmpty())
                differences << QLatin1String(shape.name) + QStringLiteral(": ") + difference;
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    void versionOneRowsSurviveTheUpgrade()
    {
        ScratchDb scratch;
        makeVersionOne(scratch);
        const MigrationRun run = startDatabase(scratch.db());
        QVERIFY2(run.ok, qPrintable(run.failed));
        QCOMPARE(scratch.recordedNames().size(), 50);
        verifyVersionOneRowsKept(scratch);
    }

    void failedMigrationLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("removal");
        // Each obstacle makes the migration fail after some of its statements ran.
        QTest::newRow("orders rebuilt after the tables lost hall_id")
            << "BookingTableMigration" << "CREATE TABLE order_new (x)" << "DROP TABLE order_new";
        QTest::newRow("tasks renamed before the register column clashes")
            << "RemoteTaskMigration" << "ALTER TABLE kkt ADD COLUMN shift_state TEXT"
            << "ALTER TABLE kkt DROP COLUMN shift_state";
        QTest::newRow("journal copy into a leftover work table")
            << "UpdatedBySyncMigration" << "CREATE TABLE sync_rename (x)" << "DROP TABLE sync_rename";
        QTest::newRow("receipts copied into a leftover work table")
            << "ReceiptShiftUuidMigration" << "CREATE TABLE receipt_new (x)" << "DROP TABLE receipt_new";
    }

    void failedMigrationLeavesNoTrace()
    {
        QFETCH(QString, failing);
        QFETCH(QString, obstacle);
        QFETCH(QString, removal);
        ScratchDb scratch;
        makeVersionOne(scratch);
        QVERIFY(runPending(scratch.db(), indexOf(failing)).ok);
        QVERIFY(scratch.exec(obstacle));
        const QString before = scratch.dump();

        const MigrationRun failed = startDatabase(scratch.db());
        QVERIFY(!failed.ok);
        QCOMPARE(failed.failed, failing);
        QCOMPARE(scratch.dump(), before);

        // Once the cause is gone, the next start completes the list.
        QVERIFY(scratch.exec(removal));
        const MigrationRun next = startDatabase(scratch.db());
        QVERIFY2(next.ok, qPrintable(next.failed));
        QCOMPARE(scratch.recordedNames().size(), 50);
        verifyVersionOneRowsKept(scratch);
    }

    void kktTasksWithRowsPassTheirReshape()
    {
        ScratchDb scratch;
        makeVersionOne(scratch);
        const int reshape = indexOf(QStringLiteral("KktTaskMigration"));
        QVERIFY(runPending(scratch.db(), reshape + 1).ok);
        QCOMPARE(scratch.texts(QStringLiteral("SELECT uuid, kkt_uuid, created_at, completed_at,"
                                              " created_by, updated_at FROM kkt_task ORDER BY uuid")),
                 QStringList({"t-1||1700000300|NULL|NULL|NULL", "t-2||1700000400|NULL|NULL|NULL"}));
        // The reshaped table keeps its declarations: no empty register, no missing time.
        QVERIFY(!scratch.exec(QStringLiteral(
            "INSERT INTO kkt_task (uuid, kkt_name, name, body, is_completed, created_at)"
            " VALUES ('t-3', 'x', 'x', '{}', 0, 1)")));
        QVERIFY(!scratch.exec(QStringLiteral(
            "INSERT INTO kkt_task (uuid, kkt_name, name, body, is_completed, kkt_uuid)"
            " VALUES ('t-3', 'x', 'x', '{}', 0, 'k')")));
        const QStringList columns = [&] {
            QStringList names;
            for (const ColumnInfo &column : columnsOf(scratch.db(), QStringLiteral("kkt_task")))
                names << column.name;
            return names;
        }();
        QCOMPARE(columns, QStringList({"uuid", "kkt_name", "name", "body", "answer", "error_code",
                                       "error_message", "is_completed", "kkt_uuid", "completed_at",
                                       "created_by", "created_at", "updated_at"}));
    }

    void sharedNameStillBringsTheMenuColumns()
    {
        // A database that ran only the first of the two entries named
        // "MenuFavoriteMigration" recorded the name once.
        ScratchDb scratch;
        const int first = indexOf(QStringLiteral("MenuFavoriteMigration"));
        QVERIFY(runPending(scratch.db(), first + 1).ok);
        QVERIFY(scratch.exec(QStringLiteral(
            "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price,"
            " sort_position, created_at, updated_at) VALUES (1, 'm-1', 'Tea', 150, 0, 1, 0, 1, 1, 1)")));
        QCOMPARE(scratch.recordedNames().count(QStringLiteral("MenuFavoriteMigration")), 1);

        QVERIFY(startDatabase(scratch.db()).ok);
        QCOMPARE(scratch.recordedNames().count(QStringLiteral("MenuFavoriteMigration")), 2);
        QCOMPARE(scratch.texts(QStringLiteral(
                     "SELECT uuid, favorite_by, favorite_at, stopped_by, stopped_at FROM menu")),
                 QStringList{"m-1|NULL|NULL|NULL|NULL"});
    }

    void secondMenuEntryAddsOnlyWhatIsMissing()
    {
        ScratchDb scratch;
        QVERIFY(scratch.exec(QStringLiteral(
            "CREATE TABLE menu (id INTEGER, favorite_by INTEGER, stopped_at INTEGER)")));
        QVERIFY(scratch.exec(QStringLiteral("INSERT INTO menu (id, favorite_by) VALUES (1, 5)")));
        const auto entry = std::move(pointMigrations()[6]);
        QVERIFY(entry->up(scratch.db()));
        QCOMPARE(scratch.texts(QStringLiteral(
                     "SELECT id, favorite_by, favorite_at, stopped_by, stopped_at FROM menu")),
                 QStringList{"1|5|NULL|NULL|NULL"});
        QVERIFY(entry->up(scratch.db())); // nothing left to add
        QCOMPARE(columnsOf(scratch.db(), QStringLiteral("menu")).size(), 5);
    }
};

VX4_REGISTER_TEST(TestMigrationChain)
#include "tst_migrationchain.moc"
