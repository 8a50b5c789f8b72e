#pragma once

#include <QString>
#include <QVariant>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection under `db`; null when it is none (not open, another driver).
sqlite3 *sqliteHandleOf(const QSqlDatabase &db);

// One statement prepared once on the SQLite connection that a QSqlDatabase
// opened, and run through SQLite's own API. Only the received-rows path uses
// it: a batch binds tens of thousands of values, and QSqlQuery's QVariant and
// bookkeeping per value cost more than the insert itself. Values are always
// bound. Columns and parameters count from 0. A failure throws DBException,
// described as the Qt driver describes it.
class SqliteStatement
{
public:
    // SQLite's storage classes, as type() tells them.
    enum { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    SqliteStatement(const QSqlDatabase &db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bindNull(int i);
    void bindInteger(int i, qint64 value);
    void bindReal(int i, double value);
    // Bound by reference: `text` must live until the statement was stepped.
    void bindText(int i, const QString &text);

    // The next row: true while there is one, false when done. Reset it
    // before running it again.
    bool step();
    void reset();

    int type(int i) const;
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    // The column as QSqlQuery::value() would have it.
    QVariant variant(int i) const;

private:
    [[noreturn]] void fail(const QString &what, int code) const;
    void check(int code) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};
