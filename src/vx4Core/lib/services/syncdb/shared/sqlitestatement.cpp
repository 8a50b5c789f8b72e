#include "services/syncdb/shared/sqlitestatement.h"

#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

sqlite3 *sqliteHandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::SqliteStatement(const QSqlDatabase &db, const QString &sql)
    : m_db(sqliteHandleOf(db))
{
    if (!m_db)
        throw DBException(QSqlError(QStringLiteral("No SQLite connection"), sql,
                                    QSqlError::ConnectionError));
    const int code = sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * sizeof(QChar)),
                                          SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (code != SQLITE_OK)
        fail(QCoreApplication::translate("QSQLiteResult", "Unable to execute statement"), code);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::fail(const QString &what, int code) const
{
    const auto *message = static_cast<const QChar *>(sqlite3_errmsg16(m_db));
    const QSqlError error(what, QString(message), QSqlError::StatementError, QString::number(code));
    DbDamageMark::note(error);
    throw DBException(error);
}

void SqliteStatement::check(int code) const
{
    if (code != SQLITE_OK)
        fail(QCoreApplication::translate("QSQLiteResult", "Unable to bind parameters"), code);
}

void SqliteStatement::bindNull(int i)
{
    check(sqlite3_bind_null(m_stmt, i + 1));
}

void SqliteStatement::bindInteger(int i, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, i + 1, value));
}

void SqliteStatement::bindReal(int i, double value)
{
    check(sqlite3_bind_double(m_stmt, i + 1, value));
}

void SqliteStatement::bindText(int i, const QString &text)
{
    // UTF-16 as QSqlQuery binds it, so the stored bytes are the same.
    check(sqlite3_bind_text16(m_stmt, i + 1, text.utf16(), int(text.size() * sizeof(QChar)),
                              SQLITE_STATIC));
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // The message first: the reset keeps the code but may rewrite the text.
    const auto *message = static_cast<const QChar *>(sqlite3_errmsg16(m_db));
    const QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                          QString(message), QSqlError::StatementError, QString::number(code));
    sqlite3_reset(m_stmt);
    DbDamageMark::note(error);
    throw DBException(error);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int SqliteStatement::type(int i) const
{
    return sqlite3_column_type(m_stmt, i);
}

qint64 SqliteStatement::integer(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

double SqliteStatement::real(int i) const
{
    return sqlite3_column_double(m_stmt, i);
}

QString SqliteStatement::text(int i) const
{
    const auto *data = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, i));
    return QString(data, sqlite3_column_bytes16(m_stmt, i) / int(sizeof(QChar)));
}

QVariant SqliteStatement::variant(int i) const
{
    switch (type(i)) {
    case Integer:
        return QVariant(integer(i));
    case Real:
        return QVariant(real(i));
    case Text:
        return QVariant(text(i));
    case Blob:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)),
                                   sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant();
    }
}

static_assert(SqliteStatement::Integer == SQLITE_INTEGER && SqliteStatement::Real == SQLITE_FLOAT
              && SqliteStatement::Text == SQLITE_TEXT && SqliteStatement::Blob == SQLITE_BLOB
              && SqliteStatement::Null == SQLITE_NULL);
