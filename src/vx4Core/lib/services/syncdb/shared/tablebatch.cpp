#include "services/syncdb/shared/tablebatch.h"

#include "shared/dbconnectionregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>

namespace {
[[noreturn]] void throwFailure(const QSqlQuery &query)
{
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

TableStatements::TableStatements(const QSqlDatabase &db, const QString &table,
                                 const QStringList &columns)
    : m_table(table), m_lookup(db), m_rows(db), m_insert(db)
{
    // A name given twice is selected and inserted once; its copies carry the
    // same value.
    QStringList names;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) {
        const qsizetype seen = names.indexOf(QLatin1Char('`') + columns.at(i) + QLatin1Char('`'));
        if (seen >= 0) {
            m_column.append(int(seen));
            continue;
        }
        m_column.append(int(names.size()));
        names.append(QLatin1Char('`') + columns.at(i) + QLatin1Char('`'));
        marks.append(QStringLiteral("?"));
        m_keep.append(i);
    }
    const QString quoted = QLatin1Char('`') + table + QLatin1Char('`');
    prepare(m_lookup, QLatin1String("SELECT ") + names.join(QLatin1String(", "))
                          + QLatin1String(" FROM ") + quoted + QLatin1String(" WHERE uuid = ? LIMIT 1"));
    // The uuids travel as one bound JSON array, however many there are.
    prepare(m_rows, QLatin1String("SELECT ") + names.join(QLatin1String(", ")) + QLatin1String(" FROM ")
                        + quoted + QLatin1String(" WHERE uuid IN (SELECT value FROM json_each(?))"));
    prepare(m_insert, QLatin1String("INSERT INTO ") + quoted + QLatin1String(" (")
                          + names.join(QLatin1String(", ")) + QLatin1String(") VALUES (")
                          + marks.join(QLatin1String(", ")) + QLatin1Char(')'));
}

void TableStatements::prepare(QSqlQuery &query, const QString &sql)
{
    if (!query.prepare(sql))
        fail(query);
}

void TableStatements::fail(const QSqlQuery &query) const
{
    throwFailure(query);
}

QSqlQuery &TableStatements::lookup(const QString &uuid, bool *found)
{
    m_lookup.bindValue(0, uuid);
    if (!m_lookup.exec())
        fail(m_lookup);
    *found = m_lookup.next();
    return m_lookup;
}

QSqlQuery &TableStatements::storedRows(const QStringList &uuids)
{
    m_rows.bindValue(0, QString::fromUtf8(
                            QJsonDocument(QJsonArray::fromStringList(uuids)).toJson(QJsonDocument::Compact)));
    if (!m_rows.exec())
        fail(m_rows);
    return m_rows;
}

void TableStatements::insert(const QVariantList &values)
{
    for (int i = 0; i < m_keep.size(); ++i)
        m_insert.bindValue(i, values.at(m_keep.at(i)));
    if (!m_insert.exec())
        fail(m_insert);
}
