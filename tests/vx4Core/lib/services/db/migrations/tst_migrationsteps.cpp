#include "logcapture.h"
#include "otherwriter.h"
#include "schematestdb.h"
#include "testrunner.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QtTest>

namespace {
QStringList g_stepCriticals;

void recordStepCritical(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg)
        g_stepCriticals << text;
}

std::unique_ptr<IMigration> entry(int number)
{
    return std::move(pointMigrations()[size_t(number - 1)]);
}

QString lastUpdate(const ScratchDb &scratch)
{
    return scratch.value(QStringLiteral("SELECT value FROM config WHERE key = 'last_update'")).toString();
}
}

// Single migrations where they leave the common shape, and the common shape itself.
class TestMigrationSteps : public QObject
{
    Q_OBJECT

private slots:
    // Migrations whose new tables or columns need the server's rows again
    // make the next synchronisation fetch everything.
    void syncTimeIsResetWhereServerDataIsNeeded()
    {
        const QSet<QString> resetting = {
            "WarehouseMigration", "BarcodeNomenclatureMigration", "WarehouseSupplierMigration",
            "ReceiptsManualMigration", "LegalEntityUuidMenuMigration", "DiscountOrderMigration",
            "WriteoffReasonMigration", "BookingTableMigration", "BarcodeRecipeUuidMigration",
            "NPlusDiscountMigration", "DiscountParentItemMigration", "ReceiptShiftUuidMigration",
            "BarcodeTruesignMigration", "RecipeChangeSizeStepQtyMigration"};
        ScratchDb scratch;
        QVERIFY(runPending(scratch.db(), 1).ok);
        QVERIFY(scratch.exec(QStringLiteral(
            "INSERT INTO config (key, value) VALUES ('last_update', '1700000000')")));
        QStringList wrong;
        for (int number = 2; number <= 50; ++number) {
            QVERIFY(scratch.exec(QStringLiteral(
                "UPDATE config SET value = '1700000000' WHERE key = 'last_update'")));
            const MigrationRun run = runPending(scratch.db(), number);
            QVERIFY2(run.ok, qPrintable(run.failed));
            const QString name = entry(number)->name();
            const bool reset = lastUpdate(scratch) == QLatin1String("0");
            if (reset != resetting.contains(name))
                wrong << QStringLiteral("%1 %2").arg(number).arg(name);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void resetWritesNoRowWhereNoneWas()
    {
        ScratchDb scratch;
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE config (key TEXT, value TEXT)")));
        QVERIFY(entry(21)->up(scratch.db()));
        QCOMPARE(scratch.value(QStringLiteral("SELECT count(*) FROM config")).toInt(), 0);
    }

    void logLinesNameTheStep_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("stored name is the class name")
            << 2 << "AcquiringMigration" << QByteArray("AcquiringMigration::down")
            << QByteArray("acquiringmigration.cpp");
        QTest::newRow("shared stored name logs the class name")
            << 7 << "MenuStoppedFavoriteFields" << QByteArray("MenuStoppedFavoriteFields::down")
            << QByteArray("menustoppedfavoritefields.cpp");
        QTest::newRow("order screens log their stored name")
            << 11 << "OrderScreenMigration" << QByteArray("OrderScreenAppMigration::down")
            << QByteArray("orderscreenappmigration.cpp");
        QTest::newRow("stored name spelt apart from the class")
            << 31 << "DiscountReplenishmentWithExpenseMigration"
            << QByteArray("DiscountReplenishmenWithExpenseMigration::down")
            << QByteArray("discountreplenishmenwithexpensemigration.cpp");
        QTest::newRow("age restriction logs its stored name")
            << 47 << "MenuCheckAdultMigration" << QByteArray("MenuIsAgeRestrictedMigration::down")
            << QByteArray("menuisagerestrictedmigration.cpp");
    }

    void logLinesNameTheStep()
    {
        QFETCH(int, number);
        QFETCH(QString, label);
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, file);
        ScratchDb scratch;
        LogCapture capture;
        QVERIFY(entry(number)->down(scratch.db()));
        const auto lines = capture.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].message, QStringLiteral("[DB] op=migrate msg=%1:down start").arg(label));
        QCOMPARE(lines[1].message, QStringLiteral("[DB] op=migrate msg=%1:down end").arg(label));
        for (const auto &line : lines) {
            QCOMPARE(line.level, 0);
            QCOMPARE(line.function, function);
            QCOMPARE(line.file, file);
        }
    }

    // The runner may call any down where its up never ran.
    void everyDownIsSafeWhereUpNeverRan()
    {
        ScratchDb scratch;
        QStringList refused;
        for (int number = 50; number >= 1; --number) {
            const auto migration = entry(number);
            if (!migration->down(scratch.db()))
                refused << migration->name();
        }
        // Its down checks its one statement, as it always has.
        QCOMPARE(refused, QStringList{QStringLiteral("ReceiptItemNomenclatureUuid")});
        QVERIFY(cumulativeMigration()->down(scratch.db()));
        QVERIFY(scratch.tables().isEmpty());
    }

    // A down that cannot take back what it should (another connection holds
    // the write lock) says so: none returns true while something it would
    // have taken back stays. The one-step schema's down first, then each
    // migration's, locked and then for real, from the newest to the first.
    void downThatCannotTakeBackSaysSo()
    {
        ScratchDb scratch;
        QVERIFY(runPending(scratch.db()).ok);
        QVERIFY(scratch.exec(QStringLiteral("PRAGMA busy_timeout = 20")));
        OtherWriter writer(scratch.db().databaseName());
        const QString whole = scratch.dump();
        QVERIFY(writer.hold());
        QVERIFY(!cumulativeMigration()->down(scratch.db()));
        QVERIFY(writer.release());
        QCOMPARE(scratch.dump(), whole);
        QStringList silent;
        for (int number = 50; number >= 1; --number) {
            const auto migration = entry(number);
            QVERIFY(writer.hold());
            const bool lockedResult = migration->down(scratch.db());
            QVERIFY(writer.release());
            const QString before = scratch.dump();
            migration->down(scratch.db());
            if (lockedResult && scratch.dump() != before)
                silent << migration->name();
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
    }

    // Where down is a real way back, up can run again after it.
    void downTakesBackWhatUpDid_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("read");
        QTest::newRow("fiscal-register tasks with rows")
            << 16
            << "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body,"
               " is_completed) VALUES ('t-1', 1700000300, 'Front desk', '0001', 'open', '{}', 1),"
               " ('t-2', 1700000400, 'Front desk', '0001', 'close', '{}', 0)"
            // The register's fiscal number does not survive the reshape.
            << "SELECT uuid, timestamp, kkt_name, name, body, answer, error_code, error_message,"
               " is_completed FROM kkt_task ORDER BY uuid";
        QTest::newRow("discount bonuses")
            << 23
            << "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type,"
               " calc_type) VALUES (1, 'discount', 'Staff', 10, 0, 'receipt', 'in', 'percent')"
            << "SELECT * FROM discount";
    }

    void downTakesBackWhatUpDid()
    {
        QFETCH(int, number);
        QFETCH(QString, rows);
        QFETCH(QString, read);
        ScratchDb scratch;
        QVERIFY(runPending(scratch.db(), number - 1).ok);
        QVERIFY(scratch.exec(rows));
        const QString table = read.section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 0);
        const QList<ColumnInfo> columns = columnsOf(scratch.db(), table);
        const QStringList before = scratch.texts(read);

        const auto migration = entry(number);
        QVERIFY(migration->up(scratch.db()));
        QVERIFY(migration->down(scratch.db()));
        QCOMPARE(columnsOf(scratch.db(), table), columns);
        QCOMPARE(scratch.texts(read), before);
        QVERIFY(migration->up(scratch.db()));
    }

    // The last step only adds indexes: rows stay, and down takes exactly them away.
    void indexStepAddsAndDropsOnlyItsIndexes()
    {
        ScratchDb scratch;
        QVERIFY(runPending(scratch.db(), 49).ok);
        QVERIFY(scratch.exec(QStringLiteral(
            "INSERT INTO `order` (uuid, shift_uuid, number, created_at) VALUES ('o-1', 's-1', '7', 1)")));
        QVERIFY(namedIndexesOf(scratch.db()).isEmpty());
        const QString rows = scratch.texts(QStringLiteral("SELECT * FROM `order`")).join(QLatin1Char('\n'));

        const auto migration = entry(50);
        QCOMPARE(migration->name(), QStringLiteral("QueueIndexesMigration"));
        QVERIFY(migration->up(scratch.db()));
        QCOMPARE(namedIndexesOf(scratch.db()).size(), 3);
        QVERIFY(migration->up(scratch.db())); // a second run finds them there
        QVERIFY(migration->down(scratch.db()));
        QVERIFY(namedIndexesOf(scratch.db()).isEmpty());
        QCOMPARE(scratch.texts(QStringLiteral("SELECT * FROM `order`")).join(QLatin1Char('\n')), rows);
    }

    void failedStepIsReported_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<bool>("endLine");
        QTest::addColumn<QString>("qtCritical");
        QTest::newRow("common error line")
            << 18 << QStringList{"CREATE TABLE kkt (uuid TEXT, fiscal_user_id INTEGER)"}
            << "[DB] op=migrate status=error db-error=\"duplicate column name: fiscal_user_id"
            << false << "";
        QTest::newRow("order rebuild says msg=")
            << 34 << QStringList{}
            << "[DB] op=migrate status=error msg=\"no such table: table" << false << "";
        QTest::newRow("receipt rebuild says msg=")
            << 42 << QStringList{}
            << "[DB] op=migrate status=error msg=\"no such table: receipt" << false << "";
        QTest::newRow("order screens report only by result")
            << 11
            << QStringList{"CREATE TABLE blocker (x)", "CREATE INDEX order_screen_app ON blocker (x)"}
            << "" << true << "";
        QTest::newRow("first schema reports fiscal registers through Qt")
            << 1 << QStringList{"CREATE TABLE blocker (x)", "CREATE INDEX kkt ON blocker (x)"} << ""
            << false << "bool InitMigration::up(const QSqlDatabase";  // after the compiler's qualifiers
    }

    void failedStepIsReported()
    {
        QFETCH(int, number);
        QFETCH(QStringList, setup);
        QFETCH(QString, errorLine);
        QFETCH(bool, endLine);
        QFETCH(QString, qtCritical);
        ScratchDb scratch;
        for (const QString &sql : setup)
            QVERIFY(scratch.exec(sql));
        const auto migration = entry(number);

        g_stepCriticals.clear();
        LogCapture capture;
        const QtMessageHandler previous = qInstallMessageHandler(recordStepCritical);
        const bool ok = migration->up(scratch.db());
        qInstallMessageHandler(previous);
        QVERIFY(!ok);

        const QStringList errors = capture.messages(QStringLiteral("[DB] op=migrate status=error"));
        if (errorLine.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith(errorLine), qPrintable(errors.first()));
        }
        const QStringList steps = capture.messages(QStringLiteral("[DB] op=migrate msg="));
        QVERIFY(steps.first().endsWith(QLatin1String(":up start")));
        QCOMPARE(steps.last().endsWith(QLatin1String(":up end")), endLine);
        if (qtCritical.isEmpty()) {
            QVERIFY(g_stepCriticals.isEmpty());
        } else {
            QCOMPARE(g_stepCriticals.size(), 1);
            QVERIFY2(g_stepCriticals.first().contains(qtCritical), qPrintable(g_stepCriticals.first()));
            QVERIFY(g_stepCriticals.first().endsWith(QLatin1Char('"')));
        }
    }

    void printerTasksTakeTheirStatusFromCompletion()
    {
        ScratchDb scratch;
        QVERIFY(entry(37)->up(scratch.db()));
        QVERIFY(scratch.exec(QStringLiteral(
            "INSERT INTO printer_task (uuid, name, body, is_completed, created_at) VALUES"
            " ('p-1', 'check', '{}', 1, 10), ('p-2', 'check', '{}', 0, 11)")));
        QVERIFY(entry(44)->up(scratch.db()));
        QVERIFY(scratch.exec(QStringLiteral(
            "INSERT INTO printer_task (uuid, name, body, is_completed, created_at)"
            " VALUES ('p-3', 'check', '{}', 0, 12)")));
        QCOMPARE(scratch.texts(QStringLiteral(
                     "SELECT uuid, status, attempts, printer_uuid, printer_name, terminal_user_id,"
                     " created_terminal_user_id FROM printer_task ORDER BY uuid")),
                 QStringList({"p-1|done|1|NULL|NULL|NULL|NULL", "p-2|error|1|NULL|NULL|NULL|NULL",
                              "p-3|done|1|NULL|NULL|NULL|NULL"}));
    }

    void cleanupRepairsDiscountUuidOnlyWhereMissing()
    {
        ScratchDb scratch;
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE config (key TEXT, value TEXT)")));
        QVERIFY(scratch.exec(QStringLiteral("INSERT INTO config VALUES ('last_update', '5')")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE discount (id INTEGER)")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE menu (id INTEGER, is_mod BOOLEAN)")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE mqtt_sync (uuid TEXT)")));
        const auto cleanup = entry(41);
        {
            LogCapture capture;
            QVERIFY(cleanup->up(scratch.db()));
            const auto lines = capture.lines();
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines[1].message,
                     QStringLiteral("[DB] op=migrate msg=SchemaCleanupMigration repair=discount.uuid"));
            QCOMPARE(lines[1].level, 2);
            QCOMPARE(lines[1].function, QByteArray("SchemaCleanupMigration::up"));
        }
        QCOMPARE(lastUpdate(scratch), QStringLiteral("0"));
        QCOMPARE(columnsOf(scratch.db(), QStringLiteral("discount")).size(), 2);
        QCOMPARE(columnsOf(scratch.db(), QStringLiteral("menu")).size(), 1);
        QVERIFY(!scratch.tables().contains(QStringLiteral("mqtt_sync")));

        QVERIFY(scratch.exec(QStringLiteral("UPDATE config SET value = '9'")));
        {
            LogCapture capture;
            QVERIFY(cleanup->up(scratch.db()));
            QCOMPARE(capture.messages(),
                     QStringList({"[DB] op=migrate msg=SchemaCleanupMigration:up start",
                                  "[DB] op=migrate msg=SchemaCleanupMigration:up end"}));
        }
        QCOMPARE(lastUpdate(scratch), QStringLiteral("9"));

        LogCapture capture;
        QVERIFY(cleanup->down(scratch.db()));
        QCOMPARE(capture.messages(),
                 QStringList{"[DB] op=migrate msg=SchemaCleanupMigration:down noop"});
    }
};

VX4_REGISTER_TEST(TestMigrationSteps)
#include "tst_migrationsteps.moc"
