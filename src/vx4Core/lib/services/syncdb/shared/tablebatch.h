#pragma once

#include "entities/rowcodec.h"
#include "services/syncdb/shared/sqlitestatement.h"
#include "shared/exceptions.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// One write transaction on the calling thread's connection to the point
// database. BEGIN IMMEDIATE takes the write lock up front, so the lookups and
// the write of a batch see no other writer in between and a busy database is
// waited for (busy timeout) instead of failing at the upgrade. Rolls back
// unless committed. Under a BatchGiveUp the wait ends at its time too.
// One begun while another is open on this thread is a savepoint inside it:
// its commit leaves its rows to the outer one's commit or rollback, its
// rollback undoes its own rows only.
class BatchTransaction
{
public:
    BatchTransaction(); // throws DBException, or TextException once given up
    ~BatchTransaction();
    BatchTransaction(const BatchTransaction &) = delete;
    BatchTransaction &operator=(const BatchTransaction &) = delete;

    QSqlDatabase db() const { return m_db; }
    void commit(); // throws DBException

private:
    void begin();

    QSqlDatabase m_db;
    bool m_open = false;
    bool m_nested = false;
};

// The time at which a job writing batches on this thread gives up, while the
// scope lasts: its owner stops and will not wait longer. The owner may bring
// the time forward from its own thread while the job waits for the database.
// Holds the time as QDeadlineTimer::deadline() gives it.
class BatchGiveUp
{
public:
    explicit BatchGiveUp(const std::atomic<qint64> *at);
    ~BatchGiveUp();
    BatchGiveUp(const BatchGiveUp &) = delete;
    BatchGiveUp &operator=(const BatchGiveUp &) = delete;

    // The time set for this thread has passed.
    static bool passed();
    // Throws TextException when it has: what is not written yet is not written.
    static void throwIfPassed();

private:
    const std::atomic<qint64> *m_outer;
};

// The statements of one table inside a BatchTransaction, each prepared on
// first use and reused for every row of the batch: the insert of the given
// columns, the lookup by uuid and the read of a batch's stored rows. The
// selects return the given columns in their order.
class TableStatements
{
public:
    TableStatements(const BatchTransaction &transaction, const QString &table,
                    const QStringList &columns);
    ~TableStatements();
    TableStatements(const TableStatements &) = delete;
    TableStatements &operator=(const TableStatements &) = delete;

    // Bind every column, then run it with runInsert().
    SqliteStatement &insert() { return m_insert; }
    void runInsert();
    // Positioned on the stored row with that uuid, or null when there is none;
    // reset() it when read.
    SqliteStatement *lookup(const QString &uuid);
    // Run on the stored rows among `uuids` (one bound JSON array, however many
    // there are); step() through them, then reset() it.
    SqliteStatement &storedRows(const QStringList &uuids);
    // The given columns of the rows that `where` selects.
    QString selectSql(const QString &where) const;

private:
    QSqlDatabase m_db;
    QString m_table;
    QString m_columns;
    SqliteStatement m_insert;
    std::unique_ptr<SqliteStatement> m_lookup;
    std::unique_ptr<SqliteStatement> m_rows;
    QString m_uuidList; // bound to m_rows
};

// Reads and writes rows of the record type T inside a BatchTransaction
// through its row codec. Values are always bound.
template<typename T>
class EntityStatements
{
public:
    explicit EntityStatements(const BatchTransaction &transaction)
        : m_statements(transaction, T::TABLE_NAME, RowCodec<T>::columnNames())
    {
    }

    // Every stored row among `uuids` by uuid, read with one statement.
    QHash<QString, T> storedRows(const QStringList &uuids)
    {
        QHash<QString, T> rows;
        if (uuids.isEmpty())
            return rows;
        SqliteStatement &query = m_statements.storedRows(uuids);
        rows.reserve(uuids.size());
        while (query.step()) {
            T row;
            RowCodec<T>::read(row, query);
            const QString uuid = row.uuid;
            rows.insert(uuid, std::move(row));
        }
        query.reset();
        return rows;
    }

    // The stored row, or a default T (empty uuid) when there is none.
    T stored(const QString &uuid)
    {
        T row;
        if (SqliteStatement *query = m_statements.lookup(uuid)) {
            RowCodec<T>::read(row, *query);
            query->reset();
        }
        return row;
    }

    void write(const T &row)
    {
        RowCodec<T>::write(row, m_statements.insert());
        m_statements.runInsert();
    }

    QString selectSql(const QString &where) const { return m_statements.selectSql(where); }

private:
    TableStatements m_statements;
};
