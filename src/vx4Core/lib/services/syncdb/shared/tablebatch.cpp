#include "services/syncdb/shared/tablebatch.h"

#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {
thread_local const std::atomic<qint64> *t_giveUpAt = nullptr;
thread_local int t_openBatches = 0; // BatchTransactions open on this thread

bool givenUp(const std::atomic<qint64> *at)
{
    return at && QDeadlineTimer::current().deadline() >= at->load();
}

// In place of the busy timeout while a transaction begins under a give-up
// time: waits as long as the timeout would, but no longer than that time.
struct BusyWait
{
    QDeadlineTimer timeout;
    const std::atomic<qint64> *giveUpAt;
};

int waitWhileBusy(void *data, int)
{
    const auto *wait = static_cast<const BusyWait *>(data);
    if (wait->timeout.hasExpired() || givenUp(wait->giveUpAt))
        return 0;
    sqlite3_sleep(5);
    return 1;
}

[[noreturn]] void throwFailure(const QSqlQuery &query)
{
    DbDamageMark::note(query.lastError());
    throw DBException(query.lastError());
}

void run(QSqlDatabase db, const char *sql)
{
    QSqlQuery query(db);
    if (!query.exec(QLatin1String(sql)))
        throwFailure(query);
}
}

BatchTransaction::BatchTransaction() : m_db(DbConnectionRegistry::instance()->database())
{
    if (t_openBatches > 0) {
        BatchGiveUp::throwIfPassed();
        // SQLite ends a transaction by itself on some failures (a full disk,
        // an I/O error): a savepoint then would begin and commit one of its
        // own, storing rows the outer one was to keep or drop with the rest.
        sqlite3 *handle = sqliteHandleOf(m_db);
        if (handle && sqlite3_get_autocommit(handle))
            throw DBException(QSqlError(QStringLiteral("The batch's transaction has ended"),
                                        QString(), QSqlError::TransactionError));
        run(m_db, "SAVEPOINT table_batch");
        m_nested = true;
    } else {
        begin();
    }
    m_open = true;
    ++t_openBatches;
}

void BatchTransaction::begin()
{
    sqlite3 *handle = t_giveUpAt ? sqliteHandleOf(m_db) : nullptr;
    if (!handle) {
        run(m_db, "BEGIN IMMEDIATE");
        return;
    }
    BatchGiveUp::throwIfPassed();
    int timeoutMs = 0;
    {
        QSqlQuery timeout(m_db);
        if (timeout.exec(QStringLiteral("PRAGMA busy_timeout")) && timeout.next())
            timeoutMs = timeout.value(0).toInt();
    }
    BusyWait wait{QDeadlineTimer(timeoutMs), t_giveUpAt};
    sqlite3_busy_handler(handle, &waitWhileBusy, &wait);
    struct Restore
    {
        sqlite3 *handle;
        int timeoutMs;
        ~Restore() { sqlite3_busy_timeout(handle, timeoutMs); }
    } restore{handle, timeoutMs};
    run(m_db, "BEGIN IMMEDIATE");
}

BatchTransaction::~BatchTransaction()
{
    --t_openBatches;
    if (!m_open)
        return;
    QSqlQuery query(m_db);
    if (m_nested) {
        query.exec(QStringLiteral("ROLLBACK TO table_batch"));
        query.exec(QStringLiteral("RELEASE table_batch"));
    } else {
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void BatchTransaction::commit()
{
    run(m_db, m_nested ? "RELEASE table_batch" : "COMMIT");
    m_open = false;
}

BatchGiveUp::BatchGiveUp(const std::atomic<qint64> *at) : m_outer(t_giveUpAt)
{
    t_giveUpAt = at;
}

BatchGiveUp::~BatchGiveUp()
{
    t_giveUpAt = m_outer;
}

bool BatchGiveUp::passed()
{
    return givenUp(t_giveUpAt);
}

void BatchGiveUp::throwIfPassed()
{
    if (passed())
        throw StopException(QStringLiteral("stopped"),
                            QStringLiteral("the receiver stopped before these rows were stored"));
}

TableStatements::TableStatements(const BatchTransaction &transaction, const QString &table,
                                 const QStringList &columns)
    : m_db(transaction.db()),
      m_table(table),
      m_columns(QLatin1Char('`') + columns.join(QLatin1String("`, `")) + QLatin1Char('`')),
      m_insert(m_db, QLatin1String("INSERT INTO `") + table + QLatin1String("` (") + m_columns
                         + QLatin1String(") VALUES (")
                         + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", "))
                         + QLatin1Char(')'))
{
}

TableStatements::~TableStatements() = default;

void TableStatements::runInsert()
{
    m_insert.step();
    m_insert.reset();
}

QString TableStatements::selectSql(const QString &where) const
{
    return QLatin1String("SELECT ") + m_columns + QLatin1String(" FROM `") + m_table
        + QLatin1Char('`') + where;
}

SqliteStatement *TableStatements::lookup(const QString &uuid)
{
    if (!m_lookup)
        m_lookup = std::make_unique<SqliteStatement>(
            m_db, selectSql(QStringLiteral(" WHERE uuid = ? LIMIT 1")));
    if (uuid.isNull())
        m_lookup->bindNull(0); // as QSqlQuery binds a null text: matches nothing
    else
        m_lookup->bindText(0, uuid);
    if (m_lookup->step())
        return m_lookup.get();
    m_lookup->reset();
    return nullptr;
}

SqliteStatement &TableStatements::storedRows(const QStringList &uuids)
{
    if (!m_rows)
        m_rows = std::make_unique<SqliteStatement>(
            m_db, selectSql(QStringLiteral(" WHERE uuid IN (SELECT value FROM json_each(?))")));
    // Bound by reference: kept until the next call.
    m_uuidList = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(uuids)).toJson(QJsonDocument::Compact));
    m_rows->bindText(0, m_uuidList);
    return *m_rows;
}
