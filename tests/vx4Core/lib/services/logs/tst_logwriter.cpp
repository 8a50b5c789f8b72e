#include "logrows.h"
#include "otherwriter.h"
#include "patience.h"
#include "services/logs/logwriter.h"
#include "fulldiskvfs.h"
#include "shared/datapaths.h"
#include "shared/logging.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
using logrows::db;
using logrows::scalar;

constexpr int kShortBusyTimeoutMs = 100;

// The writer's connections wait 100 ms for a lock instead of 5 s, so a test
// holds logs.db past the busy timeout without waiting seconds. Every thread
// opens its log connection to the file again with these parameters.
void shortenBusyTimeout()
{
    const QString name = QStringLiteral("short-busy-timeout");
    {
        QSqlDatabase params = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const DbConnectionRegistry::Params current = DbConnectionRegistry::instance()->logParams();
        params.setHostName(current.hostName);
        params.setDatabaseName(current.databaseName);
        params.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kShortBusyTimeoutMs));
        DbConnectionRegistry::instance()->setLogParams(params);
    }
    QSqlDatabase::removeDatabase(name);
}

// The lines the stored dropped lines of `reason` count.
int droppedCount(const QString &reason)
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT message FROM logs WHERE level = 2 AND message LIKE ?"));
    query.addBindValue(QStringLiteral("[LOGS] op=store status=dropped reason=%1 lines=%").arg(reason));
    int lines = 0;
    if (query.exec()) {
        while (query.next())
            lines += query.value(0).toString().section(QStringLiteral("lines="), 1).toInt();
    }
    return lines;
}

template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}
}

// The log database on a real logs.db.
class TestLogWriter : public QObject
{
    Q_OBJECT
private slots:
    void startCreatesTheSchemaOnceInWalMode()
    {
        TempDataDir data;
        {
            LogWriter writer;
            writer.start();
            QVERIFY(QFileInfo::exists(logsDbPath()));
            QSqlQuery query(db());
            QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
            QCOMPARE(logrows::count(), 0);
        }
        LogWriter again;
        again.start();
        QSqlQuery query(db());
        QVERIFY(query.exec(QStringLiteral("SELECT name FROM migrations")));
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        QCOMPARE(names, QStringList{QStringLiteral("InitLogMigration")});
    }

    void valuesAreStoredUnchanged_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("function");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" ''") << QStringLiteral("o'file.cpp")
                                << QStringLiteral("A::b");
        QTest::newRow("markers") << QStringLiteral("%1 %2 %10 100%") << QStringLiteral("%3")
                                 << QStringLiteral("%4");
        QTest::newRow("sql") << QStringLiteral("'); DROP TABLE logs; --") << QString() << QString();
        QTest::newRow("no context (Qt message)") << QStringLiteral("qt says") << QString() << QString();
    }
    void valuesAreStoredUnchanged()
    {
        QFETCH(QString, message);
        QFETCH(QString, file);
        QFETCH(QString, function);
        TempDataDir data;
        LogWriter writer;
        writer.start();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        writer.write(message, file, function, 42, 3);
        QTRY_COMPARE(logrows::count(), 1);
        QSqlQuery query(db());
        QVERIFY(query.exec(QStringLiteral(
                    "SELECT message, file, function, line, level, is_sync, timestamp FROM logs"))
                && query.next());
        QCOMPARE(query.value(0).toString(), message);
        QCOMPARE(query.value(1).toString(), file);
        QCOMPARE(query.value(2).toString(), function);
        QCOMPARE(query.value(3).toInt(), 42);
        QCOMPARE(query.value(4).toInt(), 3);
        QCOMPARE(query.value(5).toInt(), 0);
        // Seconds, so the rotation's strftime('%s') comparison works on it.
        QVERIFY(query.value(6).toLongLong() >= before);
        QVERIFY(query.value(6).toLongLong() <= QDateTime::currentSecsSinceEpoch());
    }

    // A burst of lines from several threads is stored whole and, per
    // thread, in the order written: writers racing each other for the file
    // lost lines on a slow disk and stored them shuffled.
    void aBurstOfLinesIsStoredWholeAndInOrder()
    {
        TempDataDir data;
        LogWriter writer;
        writer.start();
        constexpr int perThread = 400;
        const auto writeLines = [&writer](const QString &prefix) {
            for (int i = 0; i < perThread; ++i)
                writer.write(QStringLiteral("%1 %2").arg(prefix).arg(i, 4, 10, QLatin1Char('0')),
                             QStringLiteral("f.cpp"), QStringLiteral("F::g"), 1, 2);
        };
        QFuture<void> other = QtConcurrent::run([&] { writeLines(QStringLiteral("pool")); });
        writeLines(QStringLiteral("gui"));
        other.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(logrows::count(), 2 * perThread, kEventPatienceMs);
        for (const QString &prefix : {QStringLiteral("gui"), QStringLiteral("pool")}) {
            QSqlQuery query(db());
            QVERIFY(query.exec(QStringLiteral("SELECT message FROM logs WHERE message LIKE '%1 %' ORDER BY id")
                                   .arg(prefix)));
            QStringList stored;
            while (query.next())
                stored << query.value(0).toString();
            QStringList sorted = stored;
            sorted.sort();
            QCOMPARE(stored.size(), perThread);
            QCOMPARE(stored, sorted);
        }
    }

    void emptyMessageIsNotStored()
    {
        TempDataDir data;
        LogWriter writer;
        writer.start();
        writer.write(QString(), QStringLiteral("f.cpp"), QStringLiteral("F::g"), 1, 3);
        writer.write(QStringLiteral("marker"), QStringLiteral("f.cpp"), QStringLiteral("F::g"), 1, 3);
        QTRY_COMPARE(logrows::count(), 1);
        QTest::qWait(50);
        QCOMPARE(logrows::count(), 1);
    }

    void linesBeforeStartAreKept()
    {
        TempDataDir data;
        LogWriter writer;
        writer.write(QStringLiteral("early"), QStringLiteral("main.cpp"), QString(), 7, 0);
        writer.start();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM logs WHERE message = 'early'")), 1);
    }

    // Lines past what may wait are not stored, but how many is: one line
    // says so once the others are in.
    void linesTurnedAwayAreCounted()
    {
        TempDataDir data;
        LogWriter writer;
        constexpr int kept = 10000;
        for (int i = 0; i < kept + 3; ++i)
            writer.write(QStringLiteral("early %1").arg(i), QStringLiteral("main.cpp"), QString(), 7, 0);
        writer.start();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM logs WHERE message LIKE 'early %'")), kept);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM logs WHERE level = 2 AND message = "
                                       "'[LOGS] op=store status=dropped reason=queue-full lines=3'")),
                 1);
    }

    // Lines the database does not take are counted like those a full queue
    // turns away: once it takes rows again, every line written is either
    // stored or counted in a dropped line.
    void linesLostToTheDatabaseAreCounted_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("another connection holds logs.db past the busy timeout") << "writer";
        QTest::newRow("the disk is full at the commit") << "full";
    }
    void linesLostToTheDatabaseAreCounted()
    {
        QFETCH(QString, obstacle);
        FullDiskVfs::install(); // before the writer's connections are opened
        TempDataDir data;
        LogWriter writer;
        writer.start();
        shortenBusyTimeout();
        OtherWriter other(logsDbPath());
        if (obstacle == QLatin1String("writer"))
            QVERIFY(other.hold());
        else
            FullDiskVfs::fail(logsDbPath());
        int written = 0;
        const auto writeLine = [&] {
            writer.write(QStringLiteral("line %1").arg(written++), QStringLiteral("f.cpp"),
                         QStringLiteral("F::g"), 1, 2);
        };
        // Several batches fail while the obstacle stays: each waits out the
        // busy timeout (100 ms) or fails at its commit.
        for (int i = 0; i < 60; ++i) {
            writeLine();
            QTest::qWait(20);
        }
        other.release();
        FullDiskVfs::stop();
        writeLine(); // carries the count
        const auto accounted = [&] {
            return logrows::count(QStringLiteral("message LIKE 'line %'")) + droppedCount("write-failed");
        };
        QTRY_COMPARE_WITH_TIMEOUT(accounted(), written, kEventPatienceMs);
        qInfo("written=%d stored=%d counted=%d", written,
              logrows::count(QStringLiteral("message LIKE 'line %'")), droppedCount("write-failed"));
        QVERIFY(droppedCount("write-failed") > 0);
        QCOMPARE(logrows::count(QStringLiteral("message = 'line %1'").arg(written - 1)), 1);
    }

    // Lines still queued when the writer goes are stored before it is gone.
    void queuedLinesAreStoredWhenTheWriterGoes()
    {
        TempDataDir data;
        constexpr int lines = 3000;
        {
            LogWriter writer;
            writer.start();
            for (int i = 0; i < lines; ++i)
                writer.write(QStringLiteral("closing %1").arg(i), QStringLiteral("f.cpp"),
                             QStringLiteral("F::g"), 1, 2);
        }
        QCOMPARE(logrows::count(QStringLiteral("message LIKE 'closing %'")), lines);
    }

    // A writer that goes while another connection holds logs.db gives up at
    // the first failed write instead of waiting a busy timeout for each
    // queued line (about an hour for these), and the lines are not stored.
    void aWriterGoingOnALockedLogDoesNotWaitPerLine()
    {
        TempDataDir data;
        OtherWriter other(logsDbPath());
        QElapsedTimer going;
        {
            LogWriter writer;
            writer.start();
            shortenBusyTimeout();
            QVERIFY(other.hold());
            for (int i = 0; i < 3000; ++i)
                writer.write(QStringLiteral("closing %1").arg(i), QStringLiteral("f.cpp"),
                             QStringLiteral("F::g"), 1, 2);
            going.start();
        }
        // 3000 lines at 100 ms each would take five minutes; a few timeouts
        // (the pool's batch in flight, then the writer's own) are expected.
        QVERIFY2(going.elapsed() < 100 * kShortBusyTimeoutMs, qPrintable(QString::number(going.elapsed())));
        other.release();
        QCOMPARE(logrows::count(QStringLiteral("message LIKE 'closing %'")), 0);
    }

    void readGivesUnsentRowsAtOrAboveTheLevel()
    {
        TempDataDir data;
        LogWriter writer;
        writer.start();
        logrows::insert(5, 3, 1);  // already sent
        logrows::insert(10, 1);    // below the level
        logrows::insert(150, 3);
        const QList<LogRecord> rows = await(writer.read(100, 2));
        QCOMPARE(rows.size(), 100);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].level, 3);
            QCOMPARE(rows[i].message, QStringLiteral("row %1").arg(i)); // oldest first
            QCOMPARE(rows[i].id, 16 + i);
        }
        QCOMPARE(await(writer.read()).size(), 100);
        QCOMPARE(await(writer.read(5)).size(), 5);
        QCOMPARE(await(writer.read(1000, 0)).size(), 160);
    }

    // Rows of a megabyte (stored before lines were bounded) come out cut to
    // a line, and a batch takes rows only while they fit its bytes.
    void readHoldsABatchToItsBytes_data()
    {
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("expectedRows");
        QTest::newRow("small rows stop at the row limit") << 20 << 150 << qint64(1 << 20) << 100;
        // 8192 bytes of message, 5 of file and 4 of function a row.
        QTest::newRow("rows of a megabyte are cut and fill the bytes")
            << (1 << 20) << 40 << qint64(64 * 1024) << 7;
        QTest::newRow("a row bigger than the bytes still comes alone") << (1 << 20) << 3 << qint64(100) << 1;
    }
    void readHoldsABatchToItsBytes()
    {
        QFETCH(int, rowBytes);
        QFETCH(int, rows);
        QFETCH(qint64, maxBytes);
        QFETCH(int, expectedRows);
        TempDataDir data;
        LogWriter writer;
        writer.start();
        logrows::insertHuge(rows, 2, rowBytes);
        const QList<LogRecord> read = await(writer.read(100, 0, maxBytes));
        QCOMPARE(read.size(), expectedRows);
        qint64 bytes = 0;
        for (int i = 0; i < read.size(); ++i) {
            QVERIFY(read[i].message.startsWith(QStringLiteral("row %1 ").arg(i))); // oldest first
            QVERIFY(logging::utf8Size(read[i].message) <= logging::MaxLineBytes);
            bytes += logging::utf8Size(read[i].message) + logging::utf8Size(read[i].file)
                + logging::utf8Size(read[i].function);
        }
        QVERIFY(read.size() == 1 || bytes <= maxBytes);
        if (rowBytes > logging::MaxLineBytes)
            QCOMPARE(read[0].message.back(), QChar(0x2026)); // shows it was cut
    }

    void syncedMarksExactlyTheGivenRows()
    {
        TempDataDir data;
        LogWriter writer;
        writer.start();
        logrows::insert(10, 2);
        QFuture<void> none = writer.synced({});
        QVERIFY(none.isFinished());
        await(writer.synced({3, 7, 9}));
        QSqlQuery query(db());
        QVERIFY(query.exec(QStringLiteral("SELECT id FROM logs WHERE is_sync = 1 ORDER BY id")));
        QList<int> marked;
        while (query.next())
            marked << query.value(0).toInt();
        QCOMPARE(marked, (QList<int>{3, 7, 9}));
        QCOMPARE(await(writer.read()).size(), 7);
    }

    void clearEmptiesTheLogAndKeepsItWorking()
    {
        TempDataDir data;
        LogWriter writer;
        writer.start();
        logrows::insert(20, 3);
        QVERIFY(writer.clear());
        QCOMPARE(await(writer.read()).size(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM migrations")), 1);
        writer.write(QStringLiteral("after"), QStringLiteral("f.cpp"), QStringLiteral("F::g"), 1, 2);
        QTRY_COMPARE(await(writer.read()).size(), 1);
    }

    // A clear that cannot be done says so and leaves every line: the
    // caller must not go on as if the log were gone.
    void clearThatFailsKeepsTheLog_data()
    {
        QTest::addColumn<bool>("otherWriter");
        QTest::addColumn<bool>("alongside"); // the step done with the clear
        QTest::addColumn<bool>("cleared");
        QTest::newRow("nothing in the way") << false << true << true;
        QTest::newRow("another connection writes past the busy timeout") << true << true << false;
        QTest::newRow("the step alongside fails") << false << false << false;
    }
    void clearThatFailsKeepsTheLog()
    {
        QFETCH(bool, otherWriter);
        QFETCH(bool, alongside);
        QFETCH(bool, cleared);
        TempDataDir data;
        LogWriter writer;
        writer.start();
        logrows::insert(20, 3);
        OtherWriter other(logsDbPath());
        if (otherWriter) {
            // Short, so the clear gives up soon; without another writer the
            // usual timeout stays, as lines still being written on the pool
            // may hold the lock for a moment on a slow disk.
            QVERIFY(QSqlQuery(db()).exec(QStringLiteral("PRAGMA busy_timeout = 200")));
            QVERIFY(other.hold());
        }
        QCOMPARE(writer.clear([alongside] { return alongside; }), cleared);
        other.release();
        QCOMPARE(logrows::count(), cleared ? 0 : 20);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM migrations")), 1);
    }
};

VX4_REGISTER_TEST(TestLogWriter)
#include "tst_logwriter.moc"
