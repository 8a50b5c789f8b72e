#include "logwriter.h"

#include "services/logs/initlogmigration.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
const QString kConnectionName = QStringLiteral("logs_connection");
// Lines kept before the database opens, or while it cannot keep up; more
// are dropped.
constexpr qsizetype kMaxPendingRows = 10000;
// Lines stored in one transaction.
constexpr qsizetype kRowsPerBatch = 500;

thread_local bool t_busy = false;

// Marks the thread as running the writer's own statements.
class BusyScope
{
public:
    BusyScope() : m_previous(t_busy) { t_busy = true; }
    ~BusyScope() { t_busy = m_previous; }

private:
    bool m_previous;
};

// NOT NULL columns: a null QString would bind as NULL and lose the row.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
}

LogWriter::LogWriter(QObject *parent) : QObject(parent)
{
    migrations.push_back(std::make_unique<InitLogMigration>());
}

LogWriter::~LogWriter()
{
    // Lines logged while the rest of the program went down are still
    // queued: nobody writes through this writer any more.
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->stopping = true;
        while (m_queue->draining)
            m_queue->idle.wait(&m_queue->mutex);
        m_queue->draining = m_started;
    }
    if (m_started)
        drain(*m_queue, true);
    if (m_connection.isValid()) {
        m_connection.close();
        m_connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnectionName);
    }
}

bool LogWriter::busyOnThisThread()
{
    return t_busy;
}

void LogWriter::start()
{
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    m_connection.setHostName(QStringLiteral("veltranix"));
    m_connection.setDatabaseName(logsDbPath());
    m_connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    DbConnectionRegistry::instance()->setLogParams(m_connection);
    m_connection.open();
    DbTuning::applyPragmas(m_connection);

    MigrationRunner runner(m_connection);
    const MigrationRunner::AppliedNames applied = runner.readApplied();
    if (applied.ok)
        runner.applyPending(migrations, applied.names);

    QList<PendingRow> pending;
    Lost turnedAway;
    {
        QMutexLocker lock(&m_pendingMutex);
        pending.swap(m_pending);
        turnedAway.queueFull = std::exchange(m_pendingDropped, 0);
        m_started = true;
    }
    if (pending.isEmpty() && !turnedAway.any())
        return;
    const Lost lost = storeBatch(m_connection, pending, turnedAway, *m_queue);
    // Counted with the next batch.
    QMutexLocker lock(&m_queue->mutex);
    m_queue->lost.queueFull += lost.queueFull;
    m_queue->lost.writeFailed += lost.writeFailed;
}

bool LogWriter::clear(const std::function<bool()> &alongside)
{
    const QSqlDatabase db = DbConnectionRegistry::instance()->logDatabase();
    MigrationRunner runner(db);
    // One transaction: the log is either emptied and usable or left as it was.
    return runner.inTransaction([&] {
        for (auto it = migrations.rbegin(); it != migrations.rend(); ++it) {
            if (!(*it)->down(db))
                return false;
        }
        for (const auto &migration : migrations) {
            if (!runner.upAndRecord(*migration))
                return false;
        }
        return !alongside || alongside();
    });
}

void LogWriter::write(QString str, QString className, QString functionName, int lineNumber, int lvl)
{
    if (str.isEmpty() || t_busy)
        return;
    PendingRow row{QDateTime::currentSecsSinceEpoch(), lvl,        std::move(str),
                   notNull(className),                 lineNumber, notNull(functionName)};
    if (!m_started) {
        QMutexLocker lock(&m_pendingMutex);
        if (!m_started) {
            if (m_pending.size() < kMaxPendingRows)
                m_pending.append(std::move(row));
            else
                ++m_pendingDropped;
            return;
        }
    }
    // Nobody waits for a stored line. One task stores them all: writers on
    // several pool threads took the lock from each other on a slow disk
    // until one gave up and its line was lost, and each line cost a sync of
    // its own.
    {
        QMutexLocker lock(&m_queue->mutex);
        if (m_queue->rows.size() >= kMaxPendingRows) {
            ++m_queue->lost.queueFull;
            return;
        }
        m_queue->rows.append(std::move(row));
        if (m_queue->draining)
            return;
        m_queue->draining = true;
    }
    // Once the application has gone, so has the global pool: a task handed
    // to it would never run, and the writer's stop would wait for it for
    // ever. The lines are stored here instead, on the calling thread.
    if (QThreadPool *pool = QThreadPool::globalInstance())
        (void)QtConcurrent::run(pool, [queue = m_queue] { drain(*queue, false); });
    else
        drain(*m_queue, false);
}

void LogWriter::drain(Queue &queue, bool last)
{
    BusyScope busy;
    QSqlDatabase db = DbConnectionRegistry::instance()->logDatabase();
    bool failed = false; // the last batch left lines lost
    for (;;) {
        QList<PendingRow> batch;
        Lost carried;
        {
            QMutexLocker lock(&queue.mutex);
            if (failed && last) {
                // Stopping on a database that does not take rows: each
                // further batch would wait its busy timeout to fail too.
                queue.lost.writeFailed += queue.rows.size();
                queue.rows.clear();
            }
            // Counts alone are stored once more after a batch that stored
            // everything; after a failure they wait for the next line.
            const bool done = queue.rows.isEmpty() && (failed || !queue.lost.any());
            if (done || (!last && queue.stopping)) {
                queue.draining = false;
                queue.idle.wakeAll();
                if (last)
                    printLost(queue.lost);
                return;
            }
            const qsizetype taken = std::min(queue.rows.size(), kRowsPerBatch);
            batch = queue.rows.first(taken);
            queue.rows.remove(0, taken);
            carried = std::exchange(queue.lost, {});
        }
        const Lost left = storeBatch(db, batch, carried, queue);
        failed = left.any();
        QMutexLocker lock(&queue.mutex);
        queue.lost.queueFull += left.queueFull;
        queue.lost.writeFailed += left.writeFailed;
    }
}

LogWriter::Lost LogWriter::storeBatch(const QSqlDatabase &db, const QList<PendingRow> &rows,
                                      Lost carried, const Queue &queue)
{
    QSqlDatabase writer = db;
    const bool inTransaction = writer.isOpen() && writer.transaction();
    QSqlQuery query(writer);
    const bool prepared = writer.isOpen()
        && query.prepare(QStringLiteral(
            "INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
            "VALUES (?, ?, ?, ?, ?, ?, 0)"));
    qint64 failed = 0;
    const auto insert = [&](const PendingRow &row) {
        // Once the writer stops, one failure is enough: the next insert
        // would wait out the busy timeout again.
        if (!prepared || (failed > 0 && queue.stopping))
            return false;
        query.addBindValue(row.timestamp);
        query.addBindValue(row.level);
        query.addBindValue(row.message);
        query.addBindValue(row.file);
        query.addBindValue(row.line);
        query.addBindValue(row.function);
        return query.exec();
    };
    for (const PendingRow &row : rows) {
        if (!insert(row))
            ++failed;
    }
    Lost left;
    if (carried.queueFull > 0 && !insert(droppedLines(carried.queueFull, "queue-full")))
        left.queueFull = carried.queueFull;
    const qint64 writeFailed = carried.writeFailed + failed;
    if (writeFailed > 0 && !insert(droppedLines(writeFailed, "write-failed")))
        left.writeFailed = writeFailed;
    query.finish();
    if (inTransaction && !writer.commit()) {
        // Nothing of the batch stays: every line of it counts as lost.
        writer.rollback();
        return {carried.queueFull, carried.writeFailed + rows.size()};
    }
    return left;
}

void LogWriter::printLost(const Lost &lost)
{
    // Nothing stores them any more: the console is the last place to say so.
    const auto print = [](qint64 count, const char *reason) {
        if (count > 0)
            std::fprintf(stderr, "[WARNING] %s\n", qPrintable(droppedLines(count, reason).message));
    };
    print(lost.queueFull, "queue-full");
    print(lost.writeFailed, "write-failed");
}

LogWriter::PendingRow LogWriter::droppedLines(qint64 count, const char *reason)
{
    // Written here, not logged: a line logged from the writer is not stored.
    return {QDateTime::currentSecsSinceEpoch(),
            2, // warning
            QStringLiteral("[LOGS] op=store status=dropped reason=%1 lines=%2")
                .arg(QLatin1String(reason))
                .arg(count),
            QStringLiteral("logwriter.cpp"),
            0,
            QStringLiteral("LogWriter::write")};
}

QList<LogRecord> LogWriter::readUnsent(int limit, int minLevel, qint64 maxBytes)
{
    BusyScope busy;
    QList<LogRecord> rows;
    const QSqlDatabase db = DbConnectionRegistry::instance()->logDatabase();
    if (!db.isOpen())
        return rows;
    // A row stored before lines were bounded may hold megabytes: only a
    // line's worth of each text comes out of SQLite.
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT id, timestamp, level, substr(message, 1, ?), substr(file, 1, ?), line, "
        "substr(function, 1, ?) FROM logs WHERE is_sync = 0 AND level >= ? ORDER BY id LIMIT ?"));
    const int textChars = int(logging::MaxLineBytes) + 1; // one more: the cut shows
    query.addBindValue(textChars);
    query.addBindValue(textChars);
    query.addBindValue(textChars);
    query.addBindValue(minLevel);
    query.addBindValue(limit);
    if (!query.exec())
        return rows;
    qint64 bytes = 0;
    while (query.next()) {
        LogRecord row{query.value(0).toInt(),
                      query.value(1).toLongLong(),
                      query.value(2).toInt(),
                      logging::boundedLine(query.value(3).toString()),
                      logging::boundedLine(query.value(4).toString()),
                      query.value(5).toInt(),
                      logging::boundedLine(query.value(6).toString())};
        bytes += logging::utf8Size(row.message) + logging::utf8Size(row.file)
            + logging::utf8Size(row.function);
        if (!rows.isEmpty() && bytes > maxBytes)
            break; // the next batch starts with it
        rows.append(std::move(row));
    }
    return rows;
}

QFuture<QList<LogRecord>> LogWriter::read(int limit, int minLevel, qint64 maxBytes)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [limit, minLevel, maxBytes] {
        return readUnsent(limit, minLevel, maxBytes);
    });
}

QFuture<void> LogWriter::synced(QList<int> ids)
{
    if (ids.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run(QThreadPool::globalInstance(), [ids = std::move(ids)] {
        BusyScope busy;
        const QSqlDatabase db = DbConnectionRegistry::instance()->logDatabase();
        if (!db.isOpen())
            throw DBException(db.lastError());
        QStringList list;
        list.reserve(ids.size());
        for (int id : ids)
            list << QString::number(id);
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("UPDATE logs SET is_sync = 1 WHERE id IN (%1)")
                            .arg(list.join(u','))))
            throw DBException(query.lastError());
    });
}
