#include "migrationscript.h"

#include "shared/logging.h"

#include <QMessageLogger>
#include <QSqlError>

namespace {
// SQLite's plain SQLITE_ERROR: the statement does not fit this schema (no
// such table or column, a duplicate column). Busy, locked, read-only, I/O and
// full-disk failures have codes of their own.
bool nothingToTakeBack(const QSqlError &error)
{
    bool ok = false;
    const int primary = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && primary == 1;
}
}

MigrationScript::MigrationScript(const QSqlDatabase &db, const Site &site, const QString &label)
    : m_query(db)
    , m_site(site)
    , m_label(label.toUtf8())
    , m_function(logging::normaliseFunction(site.signature))
{
}

bool MigrationScript::up(const QList<Statement> &statements)
{
    return runChecked("up start", "up end", statements);
}

bool MigrationScript::downChecked(const QList<Statement> &statements)
{
    return runChecked("down start", "down end", statements);
}

bool MigrationScript::runChecked(const char *start, const char *end,
                                 const QList<Statement> &statements)
{
    logStep(start);
    for (const Statement &statement : statements) {
        if (!exec(statement))
            return false;
    }
    logStep(end);
    return true;
}

bool MigrationScript::down(const QStringList &statements)
{
    logStep("down start");
    for (const QString &sql : statements) {
        if (m_query.exec(sql) || nothingToTakeBack(m_query.lastError()))
            continue;
        reportFailure(OnFailure::DbErrorLine);
        return false;
    }
    logStep("down end");
    return true;
}

void MigrationScript::logStep(const char *step) const
{
    logging::LineBuilder line;
    line << "[DB] op=migrate msg=" << m_label.constData() << ":" << step;
    log(line.text(), 0);
}

bool MigrationScript::exec(const Statement &statement)
{
    if (m_query.exec(statement.sql))
        return true;
    reportFailure(statement.onFailure);
    return false;
}

void MigrationScript::reportFailure(OnFailure how) const
{
    const QString error = m_query.lastError().text();
    switch (how) {
    case OnFailure::DbErrorLine: {
        logging::LineBuilder line;
        line << "[DB] op=migrate status=error db-error=" << error;
        log(line.text(), 2);
        break;
    }
    case OnFailure::MsgErrorLine: {
        logging::LineBuilder line;
        line << "[DB] op=migrate status=error msg=" << error;
        log(line.text(), 2);
        break;
    }
    case OnFailure::CriticalMessage:
        QMessageLogger(m_site.file, m_site.line, m_site.signature).critical()
            << m_site.signature << error;
        break;
    }
}

void MigrationScript::log(const QString &message, int level) const
{
    logMessage(message, logging::baseName(m_site.file), m_function.constData(), m_site.line, level);
}

bool MigrationScript::columnExists(QSqlQuery &query, const QString &table, const QString &column)
{
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"));
    query.addBindValue(table);
    query.addBindValue(column);
    const bool exists = query.exec() && query.next() && query.value(0).toInt() > 0;
    query.finish(); // no open read may hold the table that the next statement alters
    return exists;
}

QStringList MigrationScript::dropTables(std::initializer_list<const char *> tables)
{
    QStringList statements;
    for (const char *table : tables)
        statements << QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table);
    return statements;
}

QString MigrationScript::resetLastUpdate()
{
    return QStringLiteral("UPDATE config SET value = 0 WHERE key = 'last_update'");
}
