#include "logrows.h"
#include "otherwriter.h"
#include "services/logs/logwriter.h"
#include "shared/datapaths.h"
#include "shared/logging.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
using logrows::db;
using logrows::scalar;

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
        QTRY_COMPARE_WITH_TIMEOUT(logrows::count(), 2 * perThread, 30000);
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
