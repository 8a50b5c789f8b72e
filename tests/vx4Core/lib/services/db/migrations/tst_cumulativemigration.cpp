#include "logcapture.h"
#include "schematestdb.h"
#include "testdb.h"
#include "testrunner.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
QStringList g_qtCriticals;

void recordCritical(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg)
        g_qtCriticals << text;
}

QStringList currentTableNames()
{
    QStringList names;
    for (const TableShape &shape : currentShapes())
        names << QLatin1String(shape.name);
    names.sort();
    return names;
}

QStringList listNames()
{
    QStringList names;
    for (const auto &migration : pointMigrations())
        names << migration->name();
    return names;
}
}

// The schema a fresh point database receives in one step.
class TestCumulativeMigration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startDatabase(m_fresh.db()).ok);
    }

    void freshDatabaseHoldsEveryTableAndRecordsEveryName()
    {
        QCOMPARE(currentTableNames().size(), 71);
        QCOMPARE(m_fresh.tables(), currentTableNames());

        const QStringList recorded = m_fresh.recordedNames();
        QCOMPARE(recorded, listNames());
        QCOMPARE(recorded.size(), 50);
        QCOMPARE(recorded.first(), QStringLiteral("InitMigration"));
        QCOMPARE(recorded.count(QStringLiteral("MenuFavoriteMigration")), 2);
        QCOMPARE(recorded.at(4), QStringLiteral("MenuFavoriteMigration"));
        QCOMPARE(recorded.at(6), QStringLiteral("MenuFavoriteMigration"));
        QCOMPARE(recorded.last(), QStringLiteral("QueueIndexesMigration"));
    }

    void tableShape_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < currentShapes().size(); ++i)
            QTest::newRow(currentShapes().at(i).name) << i;
    }

    // Columns, types, NOT NULL, defaults and keys, each as the engine enforces them.
    void tableShape()
    {
        QFETCH(int, index);
        const QString difference = checkTable(m_fresh.db(), currentShapes().at(index), false);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void sharedFixtureBuildsTheSameDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("point.db"));
        QCOMPARE(createMigratedPointDb(path), path);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT name FROM migrations ORDER BY id")));
            QStringList recorded;
            while (query.next())
                recorded << query.value(0).toString();
            QCOMPARE(recorded, listNames());
            QVERIFY(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'order'")));
            QVERIFY(query.next());
            QVERIFY(query.value(0).toString().contains(QLatin1String("table_uuid TEXT")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    void upOnAFullDatabaseChangesNothing()
    {
        ScratchDb scratch;
        QVERIFY(startDatabase(scratch.db()).ok);
        QVERIFY(scratch.exec(QStringLiteral("INSERT INTO config (key, value) VALUES ('domain', 'cafe')")));
        const QString before = scratch.dump();
        LogCapture capture;
        QVERIFY(cumulativeMigration()->up(scratch.db()));
        QCOMPARE(scratch.dump(), before);
        QCOMPARE(capture.messages(QStringLiteral("[DB]")),
                 QStringList({QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up start"),
                              QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up end")}));
    }

    void olderTableIsLeftAsItIs()
    {
        ScratchDb scratch;
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE config (key TEXT, value TEXT)")));
        QVERIFY(cumulativeMigration()->up(scratch.db()));
        QCOMPARE(columnsOf(scratch.db(), QStringLiteral("config")).size(), 2);
        QCOMPARE(scratch.tables(), currentTableNames());
    }

    void downDropsEveryTable()
    {
        ScratchDb scratch;
        QVERIFY(startDatabase(scratch.db()).ok);
        // Leftovers of older builds go too; the MQTT journal is not in the list.
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE changes (x)")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE receipt_status (x)")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE mqtt_sync (x)")));
        LogCapture capture;
        QVERIFY(cumulativeMigration()->down(scratch.db()));
        QCOMPARE(scratch.tables(), QStringList{QStringLiteral("mqtt_sync")});
        QCOMPARE(capture.messages(QStringLiteral("[DB]")),
                 QStringList({QStringLiteral("[DB] op=migrate msg=CumulativeMigration:down start"),
                              QStringLiteral("[DB] op=migrate msg=CumulativeMigration:down end")}));

        // The next start rebuilds it in one step.
        QVERIFY(startDatabase(scratch.db()).ok);
        QCOMPARE(scratch.recordedNames().size(), 50);
    }

    void failedStatementIsReported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("throughQt");
        QTest::addColumn<QString>("createdBefore");
        QTest::newRow("fiscal registers report through Qt") << "kkt" << true << "barcode";
        QTest::newRow("scales report through Qt") << "scale" << true << "scanner";
        QTest::newRow("scanners write the error line") << "scanner" << false << "acquiring";
    }

    void failedStatementIsReported()
    {
        QFETCH(QString, table);
        QFETCH(bool, throughQt);
        QFETCH(QString, createdBefore);
        ScratchDb scratch;
        // An index of that name makes its CREATE TABLE fail. The signature is
        // the compiler's own text.
        QVERIFY(scratch.exec(QStringLiteral("CREATE TABLE blocker (x)")));
        QVERIFY(scratch.exec(QStringLiteral("CREATE INDEX %1 ON blocker (x)").arg(table)));

        g_qtCriticals.clear();
        LogCapture capture;
        const QtMessageHandler previous = qInstallMessageHandler(recordCritical);
        const bool ok = cumulativeMigration()->up(scratch.db());
        qInstallMessageHandler(previous);

        QVERIFY(!ok);
        QVERIFY(scratch.tables().contains(createdBefore));
        QVERIFY(!scratch.tables().contains(table));
        QVERIFY(!scratch.tables().contains(QStringLiteral("legal_entity"))); // the statement after scale

        const QStringList errorLines = capture.messages(QStringLiteral("[DB] op=migrate status=error"));
        QVERIFY(!capture.messages().contains(QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up end")));
        const QString error = QStringLiteral("there is already an index named %1").arg(table);
        if (throughQt) {
            QVERIFY(errorLines.isEmpty());
            QCOMPARE(g_qtCriticals.size(), 1);
            const QRegularExpression shape(QStringLiteral(
                "^(virtual )?bool CumulativeMigration::up\\(const QSqlDatabase ?&\\) \"%1.*\"$").arg(error));
            QVERIFY2(shape.match(g_qtCriticals.first()).hasMatch(), qPrintable(g_qtCriticals.first()));
        } else {
            QVERIFY(g_qtCriticals.isEmpty());
            QCOMPARE(errorLines.size(), 1);
            QVERIFY2(errorLines.first().startsWith(
                         QStringLiteral("[DB] op=migrate status=error db-error=\"") + error),
                     qPrintable(errorLines.first()));
            QVERIFY(errorLines.first().endsWith(QLatin1Char('"')));
            const auto lines = capture.lines();
            const auto line = std::find_if(lines.begin(), lines.end(), [](const LogCapture::Line &l) {
                return l.message.startsWith(QLatin1String("[DB] op=migrate status=error"));
            });
            QCOMPARE(line->level, 2);
            QCOMPARE(line->function, QByteArray("CumulativeMigration::up"));
            QCOMPARE(line->file, QByteArray("cumulativemigration.cpp"));
        }
    }

private:
    ScratchDb m_fresh;
};

VX4_REGISTER_TEST(TestCumulativeMigration)
#include "tst_cumulativemigration.moc"
