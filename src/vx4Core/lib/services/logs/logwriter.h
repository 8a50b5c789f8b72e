#pragma once

#include "services/db/migrationrunner.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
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
// since the caller must know whether the rows still count as unsent.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override;

    // Queues one row for the global pool; never blocks the caller. Lines
    // written before start() are kept and stored when the database opens.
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
    // Lines on their way to the database, drained by one pool task at a
    // time, a batch per transaction. Shared with that task, which may
    // outlive the writer.
    struct Queue {
        QMutex mutex;
        QList<PendingRow> rows;
        qint64 dropped = 0; // turned away since the last batch, full
        bool draining = false;
    };
    static void insertRows(const QSqlDatabase &db, const QList<PendingRow> &rows);
    static void drain(Queue &queue);
    // The line stored in place of the `count` lines a full queue turned away.
    static PendingRow droppedLines(qint64 count);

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
