#pragma once

#include "services/db/migrationrunner.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

// One stored log line, as the push reads it back.
struct LogRecord {
    int id = 0;
    qint64 timestamp = 0; // seconds since the epoch
    int level = 0;
    QString message;
    QString file;
    int line = 0;
    QString function;
};

// Owns logs.db: opens and migrates it, appends log lines, hands out the unsent
// ones and marks them sent. It logs nothing: a failure here must not produce
// more log lines to store. Only the mark reports its failure, in its future,
// since the caller must know whether the rows still count as unsent. Every
// line written after start() is stored or counted: lines turned away by a
// full queue and lines the database failed to store are counted in a
// "[LOGS] op=store status=dropped" row stored with a later batch.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    explicit LogWriter(QObject *parent = nullptr);
    // Stores the lines still queued before it goes, on the calling thread.
    // Once it stops, a write that fails ends the storing: the lines left are
    // counted on the console, so a database another connection holds costs
    // the stop about one busy timeout, not one per line.
    ~LogWriter() override;

    // Queues one row for the global pool; never blocks the caller while the
    // application runs. After its end (no global pool any more) the caller
    // stores the queue itself. Lines written before start() are kept and
    // stored when the database opens.
    void write(QString str, QString className, QString functionName, int lineNumber, int lvl);
    // Up to `limit` unsent rows at or above `minLevel`, oldest first, and
    // rows only while their texts (message, file, function) stay within
    // `maxBytes` together; the first row always comes. Every text is held to
    // a log line's length (logging::boundedLine), also in rows stored before
    // lines were bounded. A failed read yields no rows.
    static QList<LogRecord> readUnsent(int limit, int minLevel, qint64 maxBytes);
    // readUnsent on a pool thread.
    QFuture<QList<LogRecord>> read(int limit = 100, int minLevel = 0,
                                   qint64 maxBytes = std::numeric_limits<qint64>::max());
    // Marks the rows as sent; the future fails with a DBException when they
    // stay unsent.
    QFuture<void> synced(QList<int> ids);

    // True while the calling thread runs one of the writer's statements; Qt
    // messages raised there are not stored, or a failing insert would feed
    // itself.
    static bool busyOnThisThread();

public Q_SLOTS:
    // Opens logs.db on the calling thread, brings its schema up to date and
    // stores the lines written before.
    void start();
    // Empties the log database in one transaction: drops its tables and
    // creates them again. `alongside`, when given, runs before the commit
    // and its false rolls the log back, so the log is emptied together with
    // what it does or not at all. True when the log was emptied (and
    // `alongside` held); false leaves every line as it was (another
    // connection writing past the busy timeout, say).
    bool clear(const std::function<bool()> &alongside = {});

private:
    struct PendingRow {
        qint64 timestamp;
        int level;
        QString message;
        QString file;
        int line;
        QString function;
    };
    // Lines not stored, not yet counted in a stored row.
    struct Lost {
        qint64 queueFull = 0;   // turned away by a full queue
        qint64 writeFailed = 0; // an insert or its commit failed
        bool any() const { return queueFull > 0 || writeFailed > 0; }
    };
    // Lines on their way to the database, drained by one task at a time, a
    // batch per transaction. Shared with the pool task, which may outlive
    // the writer.
    struct Queue {
        QMutex mutex;
        QWaitCondition idle; // draining went false
        QList<PendingRow> rows;
        Lost lost;
        bool draining = false;
        std::atomic<bool> stopping{false}; // the writer goes: a failed write ends the drain
    };
    // Stores queued batches until the queue is empty. A pool task leaves the
    // rest once the writer stops; the writer's own last drain (`last`) gives
    // up at the first failed write and counts what is left.
    static void drain(Queue &queue, bool last);
    // Stores `rows` and the rows counting `carried` in one transaction;
    // returns what is still lost then. Once `queue` stops, a failed insert
    // ends the batch.
    static Lost storeBatch(const QSqlDatabase &db, const QList<PendingRow> &rows, Lost carried,
                           const Queue &queue);
    // Lines lost for good when the writer stops, on standard error.
    static void printLost(const Lost &lost);
    // The row stored in place of `count` lines lost for `reason`.
    static PendingRow droppedLines(qint64 count, const char *reason);

    MigrationRunner::List migrations;
    QSqlDatabase m_connection; // "logs_connection", used by start() only

    // Until start(), lines wait here instead of going to a database that is
    // not there yet.
    std::atomic<bool> m_started{false};
    QMutex m_pendingMutex;
    QList<PendingRow> m_pending;
    qint64 m_pendingDropped = 0;
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};
