#include "services/db/dbservice.h"
#include "shared/asyncsqlquery.h"
#include "shared/dbdamagemark.h"
#include "shared/datapaths.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testdb.h"
#include "testrunner.h"

#include "logcapture.h"
#include "otherwriter.h"
#include "patience.h"
#include "appcore/iservice.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <unistd.h>

namespace {
// The stored names of the point database's migrations, in list order.
const QStringList kNames = {
    "InitMigration", "AcquiringMigration", "DxbxMigration", "MqttSyncMigration",
    "MenuFavoriteMigration", "DxbxMarkingMigration", "MenuFavoriteMigration",
    "OrderDeliveryMigration", "PaymentTransactionMigration", "UpdatedBySyncMigration",
    "OrderScreenMigration", "WriteOffReceiptItemMigration", "PromoImageMigration",
    "RecipeChangeAddMigration", "ReceiptItemNomenclatureUuid", "KktTaskMigration",
    "ClientTotalSpentMigration", "KktByUserIdMigration", "WarehouseMigration",
    "BarcodeNomenclatureMigration", "WarehouseSupplierMigration", "SortMenuCategoriesMigration",
    "DiscountBirhdayMigration", "MaxBonusMenuMigration", "ReceiptsManualMigration",
    "LegalEntityUuidMenuMigration", "NomenclatureScaleMigration", "TsPiotMigration",
    "DiscountOrderMigration", "WriteoffReasonMigration",
    "DiscountReplenishmentWithExpenseMigration", "DepartmentsColorMigration",
    "ReceiptItemStatusAtMigration", "BookingTableMigration", "FlowCommandsHashMigration",
    "BarcodeRecipeUuidMigration", "PrintTaskMigration", "ReceiptItemMinPriceMigration",
    "NPlusDiscountMigration", "DiscountParentItemMigration", "SchemaCleanupMigration",
    "ReceiptShiftUuidMigration", "RemoteTaskMigration", "RemotePrinterTaskMigration",
    "MaxLogsMigration", "RecipeChangeSortPositionMigration", "MenuCheckAdultMigration",
    "BarcodeTruesignMigration", "RecipeChangeSizeStepQtyMigration", "QueueIndexesMigration"};

// A migration made of plain statements that notes every call in a journal.
class FakeMigration : public IMigration
{
public:
    FakeMigration(QString name, QStringList upSql, QStringList downSql, QStringList *journal)
        : m_name(std::move(name)), m_up(std::move(upSql)), m_down(std::move(downSql)), m_journal(journal)
    {
    }
    QString name() const override { return m_name; }
    bool up(const QSqlDatabase &db) override { return run(db, m_up, QStringLiteral(":up")); }
    bool down(const QSqlDatabase &db) override { return run(db, m_down, QStringLiteral(":down")); }

private:
    bool run(const QSqlDatabase &db, const QStringList &statements, const QString &step)
    {
        m_journal->append(m_name + step);
        for (const QString &sql : statements) {
            if (!QSqlQuery(db).exec(sql))
                return false;
        }
        return true;
    }
    QString m_name;
    QStringList m_up;
    QStringList m_down;
    QStringList *m_journal;
};

// Migration i creates table t<i>.
std::unique_ptr<IMigration> tableMigration(int i, QStringList *journal)
{
    return std::make_unique<FakeMigration>(
        kNames[i], QStringList{QStringLiteral("CREATE TABLE t%1 (x)").arg(i)},
        QStringList{QStringLiteral("DROP TABLE IF EXISTS t%1").arg(i)}, journal);
}

MigrationRunner::List tableMigrations(QStringList *journal)
{
    MigrationRunner::List list;
    for (int i = 0; i < kNames.size(); ++i)
        list.push_back(tableMigration(i, journal));
    return list;
}

std::unique_ptr<IMigration> cumulative(QStringList *journal, QStringList extraUp = {})
{
    QStringList up{QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT,name TEXT NOT NULL)"),
                   QStringLiteral("CREATE TABLE IF NOT EXISTS everything (x)")};
    up << extraUp;
    return std::make_unique<FakeMigration>(
        QStringLiteral("CumulativeMigration"), up,
        QStringList{QStringLiteral("DROP TABLE IF EXISTS everything"),
                    QStringLiteral("DROP TABLE IF EXISTS migrations")},
        journal);
}

// Runs statements on point.db through a connection of its own, before or
// after a service has it.
QStringList seed(const QStringList &statements)
{
    QStringList failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(pointDbPath());
        db.open();
        db.transaction(); // one sync to disk, not one per statement
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            if (!query.exec(sql))
                failed << sql;
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return failed;
}

// A database that recorded the first `count` names and has their tables.
void seedApplied(int count)
{
    QStringList sql{QStringLiteral("CREATE TABLE migrations (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   "name TEXT NOT NULL)")};
    for (int i = 0; i < count; ++i) {
        sql << QStringLiteral("CREATE TABLE t%1 (x)").arg(i)
            << QStringLiteral("INSERT INTO migrations (name) VALUES ('%1')").arg(kNames[i]);
    }
    QCOMPARE(seed(sql), QStringList());
}

QStringList recordedNames(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT name FROM migrations ORDER BY id"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QStringList tables(const QSqlDatabase &db)
{
    QStringList names = db.tables();
    names.removeAll(QStringLiteral("sqlite_sequence"));
    names.sort();
    return names;
}

// The uuid column of a row, read the way every entity reads itself.
struct Uuid {
    QString uuid;
    void fromQuery(const QSqlQuery &query) { uuid = query.value(QStringLiteral("uuid")).toString(); }
};

// Waits for a read started on the GUI thread; the failure it ended with, or
// an invalid error when it succeeded.
template<typename T>
QSqlError failureOf(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs))
        return QSqlError(QStringLiteral("timeout"), {}, QSqlError::UnknownError);
    try {
        future.waitForFinished();
    } catch (const DBException &e) {
        return e.error();
    }
    return {};
}

// Names the destinations of a set-aside made in the next seconds, so that
// renaming one of its files there fails (a rename never replaces a file).
void blockSetAsideOf(const QString &suffix)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int second = -1; second <= 30; ++second) {
        QFile blocker(pointDbPath() + QStringLiteral(".damaged-")
                      + now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
}

// The files beside point.db that a set-aside left (the blockers excluded).
QStringList keptFiles()
{
    QStringList kept;
    const QDir folder = QFileInfo(pointDbPath()).dir();
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("point.db.damaged-*")}, QDir::Files)) {
        if (file.size() > 0)
            kept << file.fileName();
    }
    return kept;
}

// Runs one statement on point.db through a connection of its own.
bool execOnOwnConnection(const QString &sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("own"));
        db.setDatabaseName(pointDbPath());
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("own"));
    return ok;
}

struct Notice {
    QStringList texts;
    DBService::FailureNotice hook()
    {
        return [this](const QString &title, const QString &text) {
            QCOMPARE(title, QStringLiteral("Ошибка"));
            texts << text;
        };
    }
};

// One row of an outgoing journal as the tests write and read it.
struct JournalRow {
    QString uuid;
    QString entity;
    QString name;
    QString body;
    QVariant updatedBy; // NULL stays NULL
    qint64 updatedAt = 0;
    bool operator==(const JournalRow &other) const
    {
        const bool sameAuthor = updatedBy.isNull()
            ? other.updatedBy.isNull()
            : !other.updatedBy.isNull() && updatedBy.toLongLong() == other.updatedBy.toLongLong();
        return uuid == other.uuid && entity == other.entity && name == other.name
            && body == other.body && sameAuthor && updatedAt == other.updatedAt;
    }
};

char *toString(const JournalRow &row)
{
    return QTest::toString(QStringList{row.uuid, row.entity, row.name, row.body,
                                       row.updatedBy.toString(), QString::number(row.updatedAt)}
                               .join(QLatin1Char('|')));
}

bool writeJournal(const QSqlDatabase &db, const QString &table, const JournalRow &row, bool sent)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, updated_by, "
                                 "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
                      .arg(table));
    for (const QVariant &value : {QVariant(row.uuid), QVariant(row.entity), QVariant(row.name),
                                  QVariant(row.body), QVariant(sent ? 1 : 0), row.updatedBy,
                                  QVariant(row.updatedAt)})
        query.addBindValue(value);
    return query.exec();
}

// The unsent rows of a journal in their order.
QList<JournalRow> unsentRows(const QSqlDatabase &db, const QString &table)
{
    QList<JournalRow> rows;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT uuid, entity_uuid, name, body, updated_by, updated_at FROM %1 "
                              "WHERE is_sync = 0 ORDER BY id")
                   .arg(table));
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4), query.value(5).toLongLong()});
    return rows;
}

JournalRow orderRow(int n)
{
    return {QStringLiteral("sync-%1").arg(n), QStringLiteral("order-%1").arg(n), QStringLiteral("order"),
            QStringLiteral("{\"uuid\":\"order-%1\",\"number\":\"%1\",\"comment\":\"%2\"}")
                .arg(n)
                .arg(QString(150, QLatin1Char('x'))),
            QVariant(7), 1700000000 + n};
}

void markDamaged()
{
    QFile mark(DbDamageMark::markPath(pointDbPath()));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.write("database disk image is malformed");
}
}

// The point database service and its migration runner on a real point.db.
class TestDBService : public QObject
{
    Q_OBJECT
private slots:
    void freshDatabaseGetsWholeSchemaAndEveryName_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("new file") << QStringList();
        QTest::newRow("empty migrations table")
            << QStringList{QStringLiteral("CREATE TABLE migrations (id INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT,name TEXT NOT NULL)")};
    }
    void freshDatabaseGetsWholeSchemaAndEveryName()
    {
        QFETCH(QStringList, before);
        TempDataDir data;
        QCOMPARE(seed(before), QStringList());
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();

        QCOMPARE(journal, QStringList{QStringLiteral("CumulativeMigration:up")});
        const QStringList names = recordedNames(service.database());
        QCOMPARE(names, kNames);
        QCOMPARE(names.count(QStringLiteral("MenuFavoriteMigration")), 2);
        QCOMPARE(tables(service.database()),
                 (QStringList{QStringLiteral("everything"), QStringLiteral("migrations")}));
    }

    void openedInWalModeAtItsPath()
    {
        TempDataDir data;
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        QCOMPARE(service.path(), data.appDataPath() + QStringLiteral("/point.db"));
        QCOMPARE(service.database().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QSqlQuery query(service.database());
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(QFileInfo::exists(service.path()));
    }

    void upToDateDatabaseRunsNothing()
    {
        TempDataDir data;
        seedApplied(int(kNames.size()));
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();
        service.run();
        QCOMPARE(journal, QStringList());
        QCOMPARE(recordedNames(service.database()), kNames);
    }

    void missingNamesRunInListOrder_data()
    {
        QTest::addColumn<QString>("storedLast"); // what is stored for the last entry
        QTest::addColumn<QStringList>("expectedRuns");
        QTest::newRow("last one missing") << QString() << QStringList{kNames.last() + ":up"};
        QTest::newRow("stored in other letter case counts as missing")
            << kNames.last().toLower() << QStringList{kNames.last() + ":up"};
    }
    void missingNamesRunInListOrder()
    {
        QFETCH(QString, storedLast);
        QFETCH(QStringList, expectedRuns);
        TempDataDir data;
        seedApplied(int(kNames.size()) - 1);
        if (!storedLast.isEmpty())
            seed({QStringLiteral("INSERT INTO migrations (name) VALUES ('%1')").arg(storedLast)});
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();
        QCOMPARE(journal, expectedRuns);
        const QStringList names = recordedNames(service.database());
        QCOMPARE(names.count(kNames.last()), 1);
        QCOMPARE(names.last(), kNames.last());
        QVERIFY(service.database().tables().contains(QStringLiteral("t49")));
    }

    // Two pending migrations: the first goes through, the second breaks
    // halfway. The failed one leaves nothing behind; the first stays applied
    // and recorded, and the next start carries on from the failed one.
    void failingMigrationIsRolledBackAndTheNextStartCompletes_data()
    {
        QTest::addColumn<QStringList>("failingUp");
        QTest::newRow("statement fails halfway")
            << QStringList{QStringLiteral("CREATE TABLE half (x)"), QStringLiteral("SELEC 1")};
        QTest::newRow("recording the migration fails")
            << QStringList{QStringLiteral("CREATE TABLE half (x)"),
                           QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON migrations "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")};
    }
    void failingMigrationIsRolledBackAndTheNextStartCompletes()
    {
        QFETCH(QStringList, failingUp);
        TempDataDir data;
        const int applied = int(kNames.size()) - 2;
        seedApplied(applied);
        QStringList journal;
        QStringList tablesBefore;
        QStringList namesBefore;
        {
            MigrationRunner::List list;
            for (int i = 0; i < applied + 1; ++i)
                list.push_back(tableMigration(i, &journal));
            list.push_back(std::make_unique<FakeMigration>(
                kNames.last(), failingUp, QStringList{QStringLiteral("DROP TABLE IF EXISTS half")},
                &journal));
            DBService service(std::move(list), cumulative(&journal));
            Notice notice;
            service.setFailureNotice(notice.hook());
            tablesBefore = tables(service.database());
            namesBefore = recordedNames(service.database());

            QVERIFY_THROWS_EXCEPTION(AppException, service.run());

            QCOMPARE(notice.texts,
                     QStringList{QStringLiteral("Неудалось привести базу данных в актуальное состояние. "
                                                "Миграция QueueIndexesMigration")});
            QStringList expectedTables = tablesBefore;
            expectedTables << QStringLiteral("t48");
            expectedTables.sort();
            QCOMPARE(tables(service.database()), expectedTables);
            QCOMPARE(recordedNames(service.database()), namesBefore + QStringList{kNames[48]});
            // Nothing is taken down: a down() cannot always restore what its
            // up() moved.
            QCOMPARE(journal, (QStringList{kNames[48] + ":up", kNames[49] + ":up"}));
        }
        journal.clear();
        DBService restarted(tableMigrations(&journal), cumulative(&journal));
        restarted.run();
        QCOMPARE(journal, QStringList{kNames[49] + ":up"});
        QCOMPARE(recordedNames(restarted.database()), kNames);
    }

    // Entries 5 and 7 share one stored name. A database that recorded it once
    // (it was made between the two) still gets entry 7; one that recorded it
    // twice runs neither.
    void sharedNameRecordedOnceStillRunsTheSecondEntry()
    {
        TempDataDir data;
        seedApplied(6); // up to entry 6: "MenuFavoriteMigration" recorded once
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();
        QCOMPARE(journal.first(), QStringLiteral("MenuFavoriteMigration:up"));
        QCOMPARE(journal.size(), int(kNames.size()) - 6);
        QCOMPARE(recordedNames(service.database()), kNames);
        QVERIFY(service.database().tables().contains(QStringLiteral("t6")));
    }

    void failingFreshPathLeavesTheFileAsItWas()
    {
        TempDataDir data;
        seed({QStringLiteral("CREATE TABLE keep (x)"), QStringLiteral("INSERT INTO keep VALUES (1)")});
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal, {QStringLiteral("SELEC 1")}));
        Notice notice;
        service.setFailureNotice(notice.hook());
        QVERIFY_THROWS_EXCEPTION(AppException, service.run());
        QCOMPARE(notice.texts.size(), 1);
        QVERIFY(notice.texts[0].endsWith(QStringLiteral("Миграция CumulativeMigration")));
        QCOMPARE(tables(service.database()), QStringList{QStringLiteral("keep")});
        QSqlQuery query(service.database());
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM keep")) && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }

    // Only a missing `migrations` table means a fresh database.
    void unreadableRecordsStopTheStart_data()
    {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<QStringList>("schema");
        QTest::newRow("migrations table of another shape")
            << QByteArray()
            << QStringList{QStringLiteral("CREATE TABLE migrations (id INTEGER)"),
                           QStringLiteral("CREATE TABLE orders (x)"),
                           QStringLiteral("INSERT INTO orders VALUES (1)")};
    }
    void unreadableRecordsStopTheStart()
    {
        QFETCH(QByteArray, fileContent);
        QFETCH(QStringList, schema);
        TempDataDir data;
        if (!fileContent.isEmpty()) {
            QFile file(pointDbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContent);
        }
        QCOMPARE(seed(schema), QStringList());
        QStringList journal;
        {
            DBService service(tableMigrations(&journal), cumulative(&journal));
            Notice notice;
            service.setFailureNotice(notice.hook());
            QVERIFY_THROWS_EXCEPTION(DBException, service.run());
            QCOMPARE(notice.texts.size(), 1);
            QVERIFY(notice.texts[0].startsWith(
                QStringLiteral("Не удалось прочитать список миграций базы данных: ")));
            if (!schema.isEmpty())
                QCOMPARE(tables(service.database()),
                         (QStringList{QStringLiteral("migrations"), QStringLiteral("orders")}));
        }
        QCOMPARE(journal, QStringList());
        if (!fileContent.isEmpty()) {
            QFile file(pointDbPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fileContent);
        }
    }

    // A file that is not a database, or was cut short, is kept beside under a
    // new name with every byte; a new database takes its place and the start
    // goes on without a box or an exception.
    void damagedFileIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("random bytes") << "random";
        QTest::newRow("another program's text") << "text";
        QTest::newRow("a database cut in half") << "half";
        QTest::newRow("a database cut inside its first page") << "first page";
    }

    void damagedFileIsKeptAsideAndReplaced()
    {
        QFETCH(QString, damage);
        TempDataDir data;
        QByteArray content;
        if (damage == QLatin1String("random")) {
            content.resize(64 * 1024);
            QRandomGenerator generator(7);
            for (char &c : content)
                c = char(generator.bounded(256));
        } else if (damage == QLatin1String("text")) {
            content = QByteArray("this is not an SQLite file, but it is someone's data\n").repeated(200);
        } else {
            QCOMPARE(seed({QStringLiteral("CREATE TABLE big (x)"),
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < 2000) INSERT INTO big SELECT randomblob(200) FROM n")}),
                     QStringList());
            QFile whole(pointDbPath());
            QVERIFY(whole.open(QIODevice::ReadOnly));
            content = whole.readAll().left(damage == QLatin1String("half") ? whole.size() / 2 : 1000);
        }
        {
            QFile file(pointDbPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }

        LogCapture log;
        QStringList journal;
        {
            DBService service(tableMigrations(&journal), cumulative(&journal));
            Notice notice;
            service.setFailureNotice(notice.hook());
            service.run();
            QCOMPARE(notice.texts, QStringList());
            QCOMPARE(recordedNames(service.database()), kNames);
        }
        QCOMPARE(journal, QStringList{QStringLiteral("CumulativeMigration:up")});
        const QStringList lines = log.messages("[DB] op=open status=damaged");
        QCOMPARE(lines.size(), 1);
        int critical = 0;
        for (const LogCapture::Line &line : log.lines())
            critical += line.level == 3 ? 1 : 0;
        QCOMPARE(critical, 1);

        const QDir folder = QFileInfo(pointDbPath()).dir();
        const QStringList kept = folder.entryList({QStringLiteral("point.db.damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(lines.first().contains(kept.first()), qPrintable(lines.first()));
        QFile keptFile(folder.filePath(kept.first()));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), content);
    }

    // Pages that the start-up check never reads may break while the display
    // runs: the first statement that finds them logs a critical line, marks
    // the file and tells the window; the next start sets it aside like any
    // damaged file and carries the point's domain over.
    void damagedPagesFoundWhileRunningAreSetAsideAtTheNextStart()
    {
        TempDataDir data;
        const QString config = QStringLiteral(
            "CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at INTEGER)");
        seedApplied(kNames.size());
        QCOMPARE(seed({config, QStringLiteral("INSERT INTO config (key, value) VALUES ('domain', 'point7')"),
                       QStringLiteral("CREATE TABLE big (x)"),
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 2000) INSERT INTO big SELECT randomblob(200) FROM n")}),
                 QStringList());
        QVERIFY(overwriteTablePages(pointDbPath(), QStringLiteral("big")));

        LogCapture log;
        QStringList journal;
        {
            DBService service(tableMigrations(&journal), cumulative(&journal, {config}));
            QSignalSpy shown(&service, &IService::error);
            service.run();
            QVERIFY(log.messages("[DB] op=open status=damaged").isEmpty());
            QVERIFY(!QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));

            QFuture<QSqlQuery> read = AsyncSQLQuery::exec(QStringLiteral("SELECT count(x) FROM big"));
            QVERIFY(QTest::qWaitFor([&] { return read.isFinished(); }, kEventPatienceMs));
            QTRY_COMPARE(shown.count(), 1);
            QCOMPARE(shown.first().first().toString(), QStringLiteral("База данных повреждена"));
            QCOMPARE(log.messages("[DB] op=query status=damaged").size(), 1);
            QVERIFY(!DbDamageMark::reason(pointDbPath()).isEmpty());
            // Found again: one line and one notice per file are enough.
            read = AsyncSQLQuery::exec(QStringLiteral("SELECT count(x) FROM big"));
            QVERIFY(QTest::qWaitFor([&] { return read.isFinished(); }, kEventPatienceMs));
            QTest::qWait(50);
            QCOMPARE(shown.count(), 1);
            QCOMPARE(log.messages("[DB] op=query status=damaged").size(), 1);
        }
        QCOMPARE(journal, QStringList());
        QFile damaged(pointDbPath());
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        const QByteArray content = damaged.readAll();
        damaged.close();

        {
            DBService service(tableMigrations(&journal), cumulative(&journal, {config}));
            service.run();
            QCOMPARE(recordedNames(service.database()), kNames);
            QSqlQuery query(service.database());
            QVERIFY(query.exec(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("point7"));
            // Worker threads read the new file, not the one moved away.
            QFuture<QSqlQuery> read =
                AsyncSQLQuery::exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'big'"));
            QVERIFY(QTest::qWaitFor([&] { return read.isFinished(); }, kEventPatienceMs));
            QSqlQuery counted = read.result();
            QVERIFY(counted.next());
            QCOMPARE(counted.value(0).toInt(), 0);
        }
        QCOMPARE(journal, QStringList{QStringLiteral("CumulativeMigration:up")});
        QCOMPARE(log.messages("[DB] op=open status=damaged").size(), 1);
        QVERIFY(!QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));
        const QDir folder = QFileInfo(pointDbPath()).dir();
        // The file goes with the log and shared memory its readers left.
        const QStringList kept = folder.entryList({QStringLiteral("point.db.damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 3);
        QVERIFY(kept.at(1).endsWith(QLatin1String("-shm")) && kept.at(2).endsWith(QLatin1String("-wal")));
        QFile keptFile(folder.filePath(kept.first()));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), content);
    }

    // A database or data folder that cannot be written is said to be so, in
    // the log and in the window's error dialog; it is opened as it stands and
    // nothing (no read-only -shm or -wal) is left beside it.
    void readOnlyDatabaseIsReportedAsSuch_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only data folder") << true;
    }

    void readOnlyDatabaseIsReportedAsSuch()
    {
        QFETCH(bool, folder);
        TempDataDir data;
        {
            QStringList journal;
            DBService writable(tableMigrations(&journal), cumulative(&journal));
            writable.run();
        }
        const QString path = pointDbPath();
        const QString target = folder ? QFileInfo(path).absolutePath() : path;
        QVERIFY(!QFileInfo::exists(path + "-shm"));
        const bool root = ::geteuid() == 0;
        // Root writes through file modes; only the immutable flag stops it.
        if (root) {
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), target}) != 0)
                QSKIP("chattr cannot mark the file immutable here");
        } else {
            QVERIFY(QFile::setPermissions(target, folder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                         : QFileDevice::ReadOwner));
        }
        const auto restore = qScopeGuard([&] {
            if (root)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), target});
            else
                QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
        });

        LogCapture log;
        QStringList journal;
        {
            DBService service(tableMigrations(&journal), cumulative(&journal));
            QSignalSpy errors(&service, &IService::error);
            Notice notice;
            service.setFailureNotice(notice.hook());
            service.run();
            QVERIFY(!service.readOnlyReason().isEmpty());
            QCOMPARE(recordedNames(service.database()), kNames); // still readable
            QVERIFY(errors.wait(kEventPatienceMs));
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("База данных только для чтения"));
            QVERIFY(errors.at(0).at(1).toString().contains(path));
            QCOMPARE(notice.texts, QStringList());
            QVERIFY(!QFileInfo::exists(path + "-shm"));
            QVERIFY(!QFileInfo::exists(path + "-wal"));
        }
        QCOMPARE(journal, QStringList());
        QCOMPARE(log.messages("[DB] op=open status=readOnly").size(), 1);
        QVERIFY(log.messages("[DB] op=open status=damaged").isEmpty());
        QVERIFY(!QFileInfo::exists(path + "-shm"));
        QVERIFY(QFileInfo(path).dir().entryList({QStringLiteral("point.db.damaged-*")}).isEmpty());
    }


    // Another program that opens point.db and closes it again (one SELECT in
    // a shell) must not take itself for the file's last user and delete the
    // log the display still writes: what is stored after it stays stored.
    // The files on disk are copied as a power cut would leave them.
    void anOutsideReaderLeavesLaterChangesStored()
    {
        TempDataDir data;
        // A display that ran before left the file, in write-ahead-log mode.
        seedApplied(kNames.size());
        QVERIFY(execOnOwnConnection(QStringLiteral("PRAGMA journal_mode=WAL")));
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();
        QSqlQuery query(service.database());
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE kept (x TEXT)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO kept VALUES ('before')")));

        QProcess outside;
        outside.start(QStringLiteral(OUTSIDE_SELECT), {pointDbPath(), QStringLiteral("SELECT count(*) FROM kept")});
        QVERIFY(outside.waitForFinished(kEventPatienceMs));
        QCOMPARE(outside.exitCode(), 0);
        QCOMPARE(outside.readAllStandardOutput().trimmed(), QByteArray("1"));
        QVERIFY2(QFileInfo::exists(pointDbPath() + QStringLiteral("-wal")), "the log was deleted");

        QVERIFY(query.exec(QStringLiteral("INSERT INTO kept VALUES ('after')")));
        QTemporaryDir after;
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            if (QFileInfo::exists(pointDbPath() + suffix))
                QVERIFY(QFile::copy(pointDbPath() + suffix, after.filePath(QStringLiteral("point.db") + suffix)));
        }
        QStringList rows;
        {
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            copy.setDatabaseName(after.filePath(QStringLiteral("point.db")));
            QVERIFY(copy.open());
            QSqlQuery read(copy);
            QVERIFY(read.exec(QStringLiteral("SELECT x FROM kept ORDER BY rowid")));
            while (read.next())
                rows << read.value(0).toString();
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
        QCOMPARE(rows, QStringList({QStringLiteral("before"), QStringLiteral("after")}));
    }

    // A read that stops on a damaged page part-way is a failed read, not a
    // shorter list: 2,000 orders with the middle leaf page of `order`
    // overwritten. The future fails with SQLite's error, the file is marked
    // and one critical line says so.
    void aReadStoppedByADamagedPageFails_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("select of every order") << "select";
        QTest::newRow("selectOne of an order past the page") << "selectOne";
    }

    void aReadStoppedByADamagedPageFails()
    {
        QFETCH(QString, read);
        TempDataDir data;
        QVERIFY(!createMigratedPointDb(pointDbPath()).isEmpty());
        QVERIFY(insertOrders(pointDbPath(), 2000));
        QVERIFY(overwriteMiddleLeafPage(pointDbPath(), QStringLiteral("order")));
        LogCapture log;
        DBService service;
        service.run();

        QSqlError error;
        // SELECT *: the table's own pages, not an index that holds the uuid.
        if (read == QLatin1String("select")) {
            error = failureOf(AsyncSQLQuery::select<Uuid>(QStringLiteral("SELECT * FROM `order`")));
        } else {
            // No index on the expression: the scan passes the damaged page.
            error = failureOf(AsyncSQLQuery::selectOne<Uuid>(
                QStringLiteral("SELECT * FROM `order` WHERE number + 0 = 2000")));
        }
        QVERIFY2(DbDamageMark::isDamageError(error), qPrintable(error.text()));
        QVERIFY(!DbDamageMark::reason(pointDbPath()).isEmpty());
        QCOMPARE(log.messages(QStringLiteral("[DB] op=query status=damaged")).size(), 1);

        // Read again: no second damage line, and no second failure line
        // within the minute.
        const qsizetype sqlLines = log.messages(QStringLiteral("[SQL]")).size();
        for (int i = 0; i < 3; ++i)
            QVERIFY(DbDamageMark::isDamageError(
                failureOf(AsyncSQLQuery::select<Uuid>(QStringLiteral("SELECT * FROM `order`")))));
        QCOMPARE(log.messages(QStringLiteral("[DB] op=query status=damaged")).size(), 1);
        QCOMPARE(log.messages(QStringLiteral("[SQL]")).size(), sqlLines);
    }

    // Damage found while the display runs is told as it stands: with the
    // mark written the window says the display restarts to set the file
    // aside (and the restart is asked for); where the mark cannot be written,
    // or the database is read-only, it says the file will not be set aside
    // by itself, and the critical line is logged all the same.
    void damageFoundWhileRunningIsToldAsItStands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("the mark is written") << "writable" << true;
        QTest::newRow("the mark cannot be written") << "mark blocked" << false;
        QTest::newRow("the database is read-only") << "read-only" << false;
    }

    void damageFoundWhileRunningIsToldAsItStands()
    {
        QFETCH(QString, kind);
        QFETCH(bool, restarts);
        TempDataDir data;
        seedApplied(kNames.size());
        QCOMPARE(seed({QStringLiteral("CREATE TABLE big (x)"),
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 2000) INSERT INTO big SELECT randomblob(200) FROM n")}),
                 QStringList());
        QVERIFY(overwriteTablePages(pointDbPath(), QStringLiteral("big")));
        const QString path = pointDbPath();
        const bool root = ::geteuid() == 0;
        if (kind == QLatin1String("mark blocked")) {
            // A folder where the mark would go: no file can be written there.
            QVERIFY(QDir().mkpath(DbDamageMark::markPath(path)));
        } else if (kind == QLatin1String("read-only")) {
            if (root) {
                if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                    QSKIP("chattr cannot mark the file immutable here");
            } else {
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            }
        }
        const auto restore = qScopeGuard([&] {
            if (kind == QLatin1String("read-only") && root)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        });

        LogCapture log;
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        QSignalSpy shown(&service, &IService::error);
        QSignalSpy marked(&service, &DBService::damageMarked);
        service.run();
        QTest::qWait(50);
        shown.clear(); // the read-only notice of the start

        QVERIFY(DbDamageMark::isDamageError(
            failureOf(AsyncSQLQuery::exec(QStringLiteral("SELECT count(x) FROM big")))));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(0).toString(), QStringLiteral("База данных повреждена"));
        const QString text = shown.first().at(1).toString();
        const QStringList lines = log.messages(QStringLiteral("[DB] op=query status=damaged"));
        QCOMPARE(lines.size(), 1);
        if (restarts) {
            QVERIFY2(text.contains(QStringLiteral("перезапустится")), qPrintable(text));
            QCOMPARE(marked.count(), 1);
            QVERIFY(lines.first().contains(QStringLiteral("set aside at the next start")));
        } else {
            QVERIFY2(text.contains(QStringLiteral("отложен не будет")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("перезапустится")), qPrintable(text));
            QCOMPARE(marked.count(), 0);
            QVERIFY2(lines.first().contains(QStringLiteral("not set aside by itself")), qPrintable(lines.first()));
            QVERIFY(!QFileInfo(DbDamageMark::markPath(path)).isFile());
        }
    }

    // A marked file moves aside with its log and shared memory, or none of
    // them moves: a file moved without its log would be opened anew beside
    // the log of another. A failed move names the rename's error in the log
    // and the window, and the display starts on the file as it is.
    void setAsideMovesTheFileWithItsCompanionsOrNothing_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("every file can be moved") << "";
        QTest::newRow("the log cannot be moved") << "-wal";
        QTest::newRow("the shared memory cannot be moved") << "-shm";
    }

    void setAsideMovesTheFileWithItsCompanionsOrNothing()
    {
        QFETCH(QString, blocked);
        TempDataDir data;
        seedApplied(kNames.size());
        QFile mark(DbDamageMark::markPath(pointDbPath()));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write("database disk image is malformed");
        mark.close();
        if (!blocked.isEmpty())
            blockSetAsideOf(blocked);
        // Another connection keeps the log and shared memory beside the file.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(pointDbPath());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("INSERT INTO t0 VALUES (1)")));
        const auto close = qScopeGuard([&] {
            holder.close();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        QVERIFY(QFileInfo::exists(pointDbPath() + QStringLiteral("-wal")));

        LogCapture log;
        QStringList journal;
        {
            DBService service(tableMigrations(&journal), cumulative(&journal));
            QSignalSpy shown(&service, &IService::error);
            Notice notice;
            service.setFailureNotice(notice.hook());
            service.run(); // never throws here
            QCOMPARE(notice.texts, QStringList());
            const QStringList lines = log.messages(QStringLiteral("[DB] op=open status=damaged"));
            QCOMPARE(lines.size(), 1);
            if (blocked.isEmpty()) {
                QCOMPARE(keptFiles().size(), 3);
                QCOMPARE(recordedNames(service.database()), kNames);
                QVERIFY(!QFileInfo::exists(DbDamageMark::markPath(pointDbPath())));
            } else {
                QVERIFY2(lines.first().contains(QStringLiteral("point.db") + blocked), qPrintable(lines.first()));
                QVERIFY2(lines.first().contains(QStringLiteral("nothing was moved")), qPrintable(lines.first()));
                QCOMPARE(keptFiles(), QStringList());
                for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                    QVERIFY(QFileInfo::exists(pointDbPath() + suffix));
                // The display starts on the file it has, and the mark stays.
                QCOMPARE(recordedNames(service.database()).size(), kNames.size());
                QVERIFY(!DbDamageMark::reason(pointDbPath()).isEmpty());
                QTRY_COMPARE(shown.count(), 1);
                const QString text = shown.first().at(1).toString();
                QVERIFY2(text.contains(QStringLiteral("point.db") + blocked), qPrintable(text));
            }
        }
        QCOMPARE(journal, blocked.isEmpty() ? QStringList{QStringLiteral("CumulativeMigration:up")}
                                            : QStringList());
    }

    // The journal rows the display accepted and had not sent yet come over
    // from the file set aside, in their order and as they were, also those
    // still only in its write-ahead log (a display killed before its
    // checkpoint); the rows already sent do not. The log and the window say
    // how many came over.
    void unsentJournalRowsComeOverFromTheKeptFile()
    {
        TempDataDir data;
        QVERIFY(!createMigratedPointDb(pointDbPath()).isEmpty());
        QList<JournalRow> sync;
        QList<JournalRow> requests;
        {
            // Left open, as a killed display leaves its log unmerged.
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed"));
            writer.setDatabaseName(pointDbPath());
            QVERIFY(writer.open());
            QVERIFY(QSqlQuery(writer).exec(QStringLiteral("PRAGMA journal_mode = WAL")));
            QVERIFY(QSqlQuery(writer).exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
            for (int n = 1; n <= 6; ++n) {
                JournalRow row = orderRow(n);
                if (n == 3)
                    row.body = QStringLiteral("{\"name\":\"Café 'Ёж' \\\"№5\\\"\",\"n\":1.50}");
                if (n == 4)
                    row.updatedBy = QVariant(QMetaType(QMetaType::Int));
                const bool sent = n == 2 || n == 5;
                QVERIFY(writeJournal(writer, QStringLiteral("sync"), row, sent));
                if (!sent)
                    sync << row;
            }
            for (int n = 1; n <= 3; ++n) {
                JournalRow row{QStringLiteral("req-%1").arg(n), QStringLiteral("doc-%1").arg(n),
                               QStringLiteral("POST"), QStringLiteral("{\"doc\":%1}").arg(n), QVariant(9), n};
                QVERIFY(writeJournal(writer, QStringLiteral("http_sync"), row, n == 1));
                if (n != 1)
                    requests << row;
            }
            QVERIFY(QFileInfo(pointDbPath() + QStringLiteral("-wal")).size() > 0);
            markDamaged();

            LogCapture log;
            DBService service;
            QSignalSpy shown(&service, &IService::error);
            service.run();
            QCOMPARE(unsentRows(service.database(), QStringLiteral("sync")), sync);
            QCOMPARE(unsentRows(service.database(), QStringLiteral("http_sync")), requests);
            QSqlQuery sent(service.database());
            QVERIFY(sent.exec(QStringLiteral("SELECT (SELECT count(*) FROM sync WHERE is_sync <> 0) + "
                                             "(SELECT count(*) FROM http_sync WHERE is_sync <> 0)")));
            QVERIFY(sent.next());
            QCOMPARE(sent.value(0).toInt(), 0);
            const QStringList lines = log.messages(QStringLiteral("[DB] op=salvage status=ok"));
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(QStringLiteral("carried=6 unread=0")), qPrintable(lines.first()));
            QTRY_COMPARE(shown.count(), 1);
            QCOMPARE(shown.first().first().toString(), QStringLiteral("База данных повреждена"));
            const QString text = shown.first().at(1).toString();
            QVERIFY2(text.contains(QStringLiteral("Перенесено неотправленных изменений: 6")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("прочитать")), qPrintable(text));
            // Carried over: nothing is left to do at the next start.
            QVERIFY(!service.database().tables().contains(QStringLiteral("pending_salvage")));
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killed"));
    }

    // The journal's own pages may be damaged too: the rows before the first
    // damaged page come over, the start goes on, and the log and the window
    // name how many rows could not be read.
    void damagedJournalPagesCarryWhatCanBeReadAndNameTheRest()
    {
        TempDataDir data;
        QVERIFY(!createMigratedPointDb(pointDbPath()).isEmpty());
        constexpr int kRows = 600;
        QList<JournalRow> written;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal"));
            db.setDatabaseName(pointDbPath());
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            for (int n = 1; n <= kRows; ++n) {
                written << orderRow(n);
                QVERIFY(writeJournal(db, QStringLiteral("sync"), written.constLast(), false));
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal"));
        QVERIFY(overwriteMiddleLeafPage(pointDbPath(), QStringLiteral("sync")));
        markDamaged();

        LogCapture log;
        DBService service;
        QSignalSpy shown(&service, &IService::error);
        service.run();
        QCOMPARE(recordedNames(service.database()), kNames);
        const QList<JournalRow> carried = unsentRows(service.database(), QStringLiteral("sync"));
        QVERIFY2(carried.size() > 0 && carried.size() < kRows, qPrintable(QString::number(carried.size())));
        QCOMPARE(carried, written.mid(0, carried.size()));
        const int unread = kRows - int(carried.size());
        const QStringList lines = log.messages(QStringLiteral("[DB] op=salvage status=partial"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("carried=%1 unread=%2").arg(carried.size()).arg(unread)),
                 qPrintable(lines.first()));
        QTRY_COMPARE(shown.count(), 1);
        const QString text = shown.first().at(1).toString();
        QVERIFY2(text.contains(QStringLiteral("Перенесено неотправленных изменений: %1").arg(carried.size())),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Не удалось прочитать записей журнала изменений: %1").arg(unread)),
                 qPrintable(text));
    }

    // The salvage mark is read from disk: one that names no file a set-aside
    // of point.db gives (elsewhere, relative, garbage, an existing file)
    // moves nothing, reads nothing and is dropped; a healthy file stays.
    void aMarkNamingNoKeptFileMovesNothing_data()
    {
        QTest::addColumn<QString>("named"); // <data> is the data folder, <beside> another one
        QTest::addColumn<bool>("existing");
        QTest::newRow("a path outside the data folder") << "<beside>/taken.db" << false;
        QTest::newRow("an existing file outside") << "<beside>/other.db" << true;
        QTest::newRow("a name beside it not of a set-aside") << "<data>/taken.db" << false;
        QTest::newRow("a relative name") << "point.db.damaged-20260101-000000" << false;
        QTest::newRow("garbage") << "\x01\xff\xfe garbage" << false;
    }

    void aMarkNamingNoKeptFileMovesNothing()
    {
        QFETCH(QString, named);
        QFETCH(bool, existing);
        TempDataDir data;
        QTemporaryDir beside;
        const QString folder = QFileInfo(pointDbPath()).absolutePath();
        const QString target = QString(named)
                                   .replace(QStringLiteral("<data>"), folder)
                                   .replace(QStringLiteral("<beside>"), beside.path());
        // A relative name would be taken from the working folder.
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(beside.path()));
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
        // A file named by the mark that exists is salvaged from on a start
        // without a database: one that starts fresh shows it.
        if (existing) {
            QVERIFY(!createMigratedPointDb(target).isEmpty());
        } else {
            QVERIFY(!createMigratedPointDb(pointDbPath()).isEmpty());
            QVERIFY(execOnOwnConnection(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, "
                                                       "is_sync, updated_by, updated_at) VALUES "
                                                       "('s-1', 'o-1', 'order', '{}', 0, 7, 1)")));
        }
        const QStringList besideBefore = QDir(beside.path()).entryList(QDir::Files);
        {
            QSaveFile mark(pointDbPath() + QStringLiteral("-salvage"));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.write(target.toUtf8());
            QVERIFY(mark.commit());
        }

        LogCapture log;
        {
            DBService service;
            service.run();
            QCOMPARE(unsentRows(service.database(), QStringLiteral("sync")).size(), existing ? 0 : 1);
        }
        QCOMPARE(log.messages(QStringLiteral("[DB] op=set-aside status=moved")), QStringList());
        QCOMPARE(log.messages(QStringLiteral("[DB] op=open status=damaged")), QStringList());
        QCOMPARE(log.messages(QStringLiteral("[DB] op=salvage")), QStringList());
        QCOMPARE(keptFiles(), QStringList());
        QCOMPARE(QDir(beside.path()).entryList(QDir::Files), besideBefore);
        QVERIFY(!QFileInfo::exists(pointDbPath() + QStringLiteral("-salvage")));
    }

    void dropSchemaThenRunRebuildsFromScratch()
    {
        TempDataDir data;
        QStringList journal;
        DBService service(tableMigrations(&journal), cumulative(&journal));
        service.run();
        QVERIFY(service.dropSchema());
        QCOMPARE(tables(service.database()), QStringList());
        journal.clear();
        service.run();
        QCOMPARE(journal, QStringList{QStringLiteral("CumulativeMigration:up")});
        QCOMPARE(recordedNames(service.database()), kNames);
    }

    // Removing the schema takes every table or none: a drop that fails half
    // way must not leave survivors for the next start to build around.
    void dropSchemaTakesEveryTableOrNone_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("nothing in the way") << "" << true;
        QTest::newRow("another connection holds a write transaction") << "writer" << false;
        // `order` stands in the middle of the list: the tables before it go
        // first, then come back with the rollback.
        QTest::newRow("a read is still open on one table") << "read" << false;
    }
    void dropSchemaTakesEveryTableOrNone()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, dropped);
        TempDataDir data;
        DBService service;
        service.run();
        const QSqlDatabase db = service.database();
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 100")));
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("INSERT INTO config (key, value) VALUES ('domain', 'point1')")));
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("INSERT INTO `order` (uuid, number) VALUES ('o-1', '1'), ('o-2', '2')")));
        const QStringList before = tables(db);
        QVERIFY(before.size() > 50);

        bool result = false;
        LogCapture log;
        {
            OtherWriter writer(pointDbPath());
            if (obstacle == QLatin1String("writer"))
                QVERIFY(writer.hold());
            QSqlQuery read(db);
            if (obstacle == QLatin1String("read"))
                QVERIFY(read.exec(QStringLiteral("SELECT * FROM `order`")) && read.next());
            result = service.dropSchema();
        }

        QCOMPARE(result, dropped);
        if (dropped) {
            QCOMPARE(tables(db), QStringList());
            return;
        }
        QCOMPARE(tables(db), before);
        QSqlQuery kept(db);
        QVERIFY(kept.exec(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")));
        QVERIFY(kept.next());
        QCOMPARE(kept.value(0).toString(), QStringLiteral("point1"));
        kept.finish();
        QCOMPARE(recordedNames(db), kNames);
        QCOMPARE(log.messages(QStringLiteral("[DB] op=migrate status=error db-error=")).size(), 1);
    }
};

VX4_REGISTER_TEST(TestDBService)
#include "tst_dbservice.moc"
