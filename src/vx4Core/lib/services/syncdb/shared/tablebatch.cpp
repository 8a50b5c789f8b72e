#include "services/syncdb/shared/tablebatch.h"

#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

namespace {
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
    run(m_db, "BEGIN IMMEDIATE");
    m_open = true;
}

BatchTransaction::~BatchTransaction()
{
    if (!m_open)
        return;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

void BatchTransaction::commit()
{
    run(m_db, "COMMIT");
    m_open = false;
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
