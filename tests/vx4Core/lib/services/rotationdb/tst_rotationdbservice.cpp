#include "appcore/appenv.h"
#include "logcapture.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "testrunner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtTest>

namespace {
constexpr qint64 kHour = 3600;

QString secondsAgo(qint64 seconds)
{
    return QString::number(QDateTime::currentSecsSinceEpoch() - seconds);
}

bool execOn(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning() << "statement failed:" << query.lastError().text() << sql;
    return false;
}

int scalarOn(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

QSqlDatabase pointDb()
{
    return DbConnectionRegistry::instance()->database();
}

QSqlDatabase logsDb()
{
    return DbConnectionRegistry::instance()->logDatabase();
}

int freePages(QSqlDatabase db)
{
    return scalarOn(db, QStringLiteral("PRAGMA freelist_count"));
}

// Leaves exactly `target` pages on the free list: a large row written and
// deleted frees a little more than needed, then each new empty table takes
// one page back (and dropping one returns it).
bool setFreePages(QSqlDatabase db, int target)
{
    if (!execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS vacuum_filler (x BLOB)")))
        return false;
    const int start = freePages(db);
    if (start < target) {
        const int bytes = (target - start + 8) * 4096;
        if (!execOn(db, QStringLiteral("INSERT INTO vacuum_filler VALUES (zeroblob(%1))").arg(bytes))
            || !execOn(db, QStringLiteral("DELETE FROM vacuum_filler")))
            return false;
    }
    int pads = 0;
    for (int step = 0; step < 200; ++step) {
        const int free = freePages(db);
        if (free == target)
            return true;
        if (free > target) {
            if (!execOn(db, QStringLiteral("CREATE TABLE vacuum_pad_%1 (x)").arg(pads++)))
                return false;
        } else if (pads > 0) {
            if (!execOn(db, QStringLiteral("DROP TABLE vacuum_pad_%1").arg(--pads)))
                return false;
        } else {
            return false;
        }
    }
    return false;
}

// A file of the fiscal-register log folder last modified `seconds` ago.
bool writeKktFile(const QString &relativePath, qint64 seconds)
{
    const QString path = kktLogsDir() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("log") != 3)
        return false;
    file.flush(); // a later flush would set the time again
    return file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                            QFileDevice::FileModificationTime);
}

bool kktFileExists(const QString &relativePath)
{
    return QFileInfo::exists(kktLogsDir() + QLatin1Char('/') + relativePath);
}

QStringList messagesOf(const LogCapture &log, const QStringList &prefixes)
{
    QStringList found;
    for (const QString &message : log.messages()) {
        for (const QString &prefix : prefixes) {
            if (message.startsWith(prefix)) {
                found << message;
                break;
            }
        }
    }
    return found;
}
}

// The hourly rotation on real point.db and logs.db files in a private
// test-mode data folder.
class TestRotationDBService : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<LogWriter> m_logWriter;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<RotationDBService> m_service;

    // One rotation, as the timer starts it; waits until its last job is done
    // and a failure it reported has reached the service's signal.
    void rotate()
    {
        QVERIFY(QMetaObject::invokeMethod(m_service.get(), "update"));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::processEvents();
    }

    // One row for a few of the chain's steps and for the three tails.
    void seed()
    {
        QVERIFY(m_db->exec("INSERT INTO `order` (uuid, number, created_at, deleted_at) VALUES "
                           "('old_deleted', '7', " + secondsAgo(72 * kHour) + ", 1)"));
        QVERIFY(m_db->exec("INSERT INTO tap (id, name, deleted_at) VALUES (1, 'gone', 5)"));
        QVERIFY(m_db->exec("INSERT INTO scanner (uuid, deleted_at) VALUES ('gone', 5)"));
        QVERIFY(m_db->exec("INSERT INTO max_logs (uuid, order_uuid, created_at, updated_at) "
                           "VALUES ('orphan', 'no-such-order', 1, 1)"));
        QVERIFY(execOn(logsDb(),
                       "INSERT INTO logs (timestamp, level, message, file, line, function, "
                       "is_sync) VALUES (" + secondsAgo(25 * kHour) + ", 0, 'old', 'f', 1, 'F', 1),"
                       "(" + secondsAgo(23 * kHour) + ", 0, 'recent', 'f', 1, 'F', 1)"));
        QVERIFY(writeKktFile("old.log", 25 * kHour));
        QVERIFY(writeKktFile("recent.log", 23 * kHour));
    }

    int count(const QString &table) const
    {
        return m_db->scalar("SELECT COUNT(*) FROM " + table).toInt();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Started);
        m_logWriter = std::make_unique<LogWriter>();
        m_logWriter->start();
        m_env = std::make_unique<AppEnv>();
        m_service = std::make_unique<RotationDBService>(m_env.get());
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(60000);
        m_service.reset();
        m_env.reset();
        m_logWriter.reset();
        m_db.reset();
    }

    void runStartsTheHourWithoutRotating()
    {
        seed();
        QVERIFY(!m_service->timer.isActive());
        m_service->run();
        QVERIFY(m_service->timer.isActive());
        QCOMPARE(m_service->timer.interval(), 3600000);
        QVERIFY(!m_service->timer.isSingleShot());

        // Called again on every first synchronisation: the hour starts over.
        // (A coarse hour may be moved by up to 5 % each start; a precise one
        // shows the restart.)
        m_service->timer.setTimerType(Qt::PreciseTimer);
        m_service->run();
        const int left = m_service->timer.remainingTime();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->timer.remainingTime() < left, kEventPatienceMs);
        m_service->run();
        QVERIFY(m_service->timer.remainingTime() >= left);
        QVERIFY(m_service->findChildren<QTimer *>().isEmpty());

        QTest::qWait(200);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kEventPatienceMs));
        QCOMPARE(count("`order`"), 1);
        QCOMPARE(count("tap"), 1);
        QVERIFY(kktFileExists("old.log"));

        m_service->stop();
        QVERIFY(!m_service->timer.isActive());
    }

    void aWholeRotationReachesLogsFilesAndVacuum()
    {
        seed();
        QVERIFY(setFreePages(pointDb(), 4096));
        QSignalSpy errors(m_service.get(), &IService::error);
        LogCapture log;
        rotate();

        QCOMPARE(count("`order`"), 0);     // step 1
        QCOMPARE(count("scanner"), 0);     // step 31
        QCOMPARE(count("tap"), 0);         // step 29
        QCOMPARE(count("max_logs"), 0);    // step 32
        QCOMPARE(scalarOn(logsDb(), "SELECT COUNT(*) FROM logs WHERE message = 'old'"), 0);
        QVERIFY(!kktFileExists("old.log"));
        QCOMPARE(messagesOf(log, {"[ROTATIONDB]"}),
                 QStringList({"[ROTATIONDB] op=vacuum db=\"point\" status=ok freePages=4096"}));
        QCOMPARE(freePages(pointDb()), 0);
        QVERIFY(messagesOf(log, {"[REPO]", "[MODEL]"}).isEmpty());
        QCOMPARE(errors.count(), 0);
    }

    // Tables dropped under four steps that catch their own failure: each
    // writes its line, in the order of the chain, and the rotation ends.
    void ownFailuresAreLoggedAndTheRotationGoesOn()
    {
        seed();
        for (const char *table : {"receipt_manual", "chz_logs", "client", "menu_category"})
            QVERIFY(m_db->exec(QStringLiteral("DROP TABLE ") + table));
        QSignalSpy errors(m_service.get(), &IService::error);
        LogCapture log;
        rotate();

        const QStringList lines = messagesOf(log, {"[REPO]", "[MODEL]", "[ROTATIONDB]"});
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith("[MODEL][MENUCATEGORIES] op=remove status=error msg="));
        QVERIFY(lines.at(1).startsWith("[REPO][ROTATION] op=removeOldClients status=error msg="));
        QVERIFY(lines.at(2).startsWith("[MODEL][CHZLOG] op=remove status=error msg="));
        QVERIFY(
            lines.at(3).startsWith("[REPO][ROTATION] op=removeOldReceiptManuals status=error msg="));
        QCOMPARE(count("max_logs"), 0); // the last step ran
        QCOMPARE(scalarOn(logsDb(), "SELECT COUNT(*) FROM logs WHERE message = 'old'"), 0);
        QVERIFY(!kktFileExists("old.log"));
        QCOMPARE(errors.count(), 0);
    }

    // A step without its own handler ends the rotation: nothing after it
    // runs, and the failure is one line and one error signal.
    void kegFailureEndsTheRotation()
    {
        seed();
        QVERIFY(m_db->exec("DROP TABLE keg"));
        QVERIFY(setFreePages(pointDb(), 4096));
        QSignalSpy errors(m_service.get(), &IService::error);
        LogCapture log;
        rotate();
        QTRY_COMPARE(errors.count(), 1);

        QCOMPARE(count("`order`"), 0); // before the failure
        QCOMPARE(count("tap"), 1);
        QCOMPARE(count("scanner"), 1);
        QCOMPARE(count("max_logs"), 1);
        QCOMPARE(scalarOn(logsDb(), "SELECT COUNT(*) FROM logs WHERE message = 'old'"), 1);
        QVERIFY(kktFileExists("old.log"));
        QCOMPARE(freePages(pointDb()), 4096);

        QList<LogCapture::Line> lines;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith(QLatin1String("[ROTATIONDB]")))
                lines << line;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).message.startsWith("[ROTATIONDB] op=update status=error msg=\""),
                 qPrintable(lines.at(0).message));
        QVERIFY(lines.at(0).message.contains("no such table"));
        QCOMPARE(lines.at(0).level, 3);
        QCOMPARE(lines.at(0).file, QByteArray("rotationdbservice.cpp"));
        QCOMPARE(lines.at(0).function, QByteArray("RotationDBService::update"));
        QVERIFY(messagesOf(log, {"[REPO]"}).isEmpty());
        QVERIFY(errors.at(0).at(1).toString().contains("no such table"));
        QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    }

    void logRecordsAndKktFilesOlderThanADayGo()
    {
        seed();
        QVERIFY(writeKktFile("archive/old-inside.log", 25 * kHour));
        QVERIFY(writeKktFile(".old-hidden.log", 25 * kHour));
        rotate();

        QCOMPARE(scalarOn(logsDb(), "SELECT COUNT(*) FROM logs WHERE message = 'old'"), 0);
        QCOMPARE(scalarOn(logsDb(), "SELECT COUNT(*) FROM logs WHERE message = 'recent'"), 1);
        QVERIFY(!kktFileExists("old.log"));
        QVERIFY(kktFileExists("recent.log"));
        QVERIFY(kktFileExists("archive/old-inside.log"));
        QVERIFY(kktFileExists(".old-hidden.log"));
    }

    void vacuumStartsAtTheThreshold_data()
    {
        QTest::addColumn<int>("pointFree");
        QTest::addColumn<int>("logsFree");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("4095 free pages are left alone") << 4095 << 4095 << QStringList();
        QTest::newRow("4096 free pages in point.db are vacuumed")
            << 4096 << 0
            << QStringList({"[ROTATIONDB] op=vacuum db=\"point\" status=ok freePages=4096"});
        QTest::newRow("4096 free pages in logs.db are vacuumed")
            << 10 << 4096
            << QStringList({"[ROTATIONDB] op=vacuum db=\"logs\" status=ok freePages=4096"});
    }
    void vacuumStartsAtTheThreshold()
    {
        QFETCH(int, pointFree);
        QFETCH(int, logsFree);
        QFETCH(QStringList, lines);
        QVERIFY(setFreePages(pointDb(), pointFree));
        QVERIFY(setFreePages(logsDb(), logsFree));
        LogCapture log;
        rotate();

        QCOMPARE(messagesOf(log, {"[ROTATIONDB]"}), lines);
        QCOMPARE(freePages(pointDb()), pointFree >= 4096 ? 0 : pointFree);
        QCOMPARE(freePages(logsDb()), logsFree >= 4096 ? 0 : logsFree);
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith(QLatin1String("[ROTATIONDB]"))) {
                QCOMPARE(line.level, 1);
                QCOMPARE(line.function, QByteArray("RotationDBService::vacuumIfNeeded"));
            }
        }
    }

    // Another connection holds the write lock of point.db until the busy
    // timeout has passed: the point vacuum fails, the log database still
    // gets its turn.
    void failedPointVacuumStillVacuumsTheLogs()
    {
        QVERIFY(setFreePages(pointDb(), 4096));
        QVERIFY(setFreePages(logsDb(), 4096));
        QVERIFY(execOn(pointDb(), "BEGIN IMMEDIATE"));
        LogCapture log;
        // Waited for without taking the job onto this thread, whose
        // connection holds the lock.
        const QFuture<void> vacuumed = m_service->vacuum();
        QTRY_VERIFY_WITH_TIMEOUT(vacuumed.isFinished(), kEventPatienceMs);
        QVERIFY(execOn(pointDb(), "COMMIT"));

        const QStringList lines = messagesOf(log, {"[ROTATIONDB]"});
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(
                     "[ROTATIONDB] op=vacuum db=\"point\" status=error freePages=4096 err=\""),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1),
                 QStringLiteral("[ROTATIONDB] op=vacuum db=\"logs\" status=ok freePages=4096"));
        QCOMPARE(freePages(pointDb()), 4096);
        QCOMPARE(freePages(logsDb()), 0);
    }
};

VX4_REGISTER_TEST(TestRotationDBService)
#include "tst_rotationdbservice.moc"
