#pragma once

#include <QString>
#include <functional>

class QSqlError;

// SQLite may find the point database damaged long after the start-up check
// passed: pages of a table that the check never reads (SQLITE_CORRUPT,
// SQLITE_NOTADB). The first such error is logged as critical and leaves a
// mark beside the file ("point.db-damaged", holding the reason), so that the
// next start sets the file aside as it does a file damaged at start-up.
class DbDamageMark
{
public:
    // SQLITE_CORRUPT or SQLITE_NOTADB, extended codes included.
    static bool isDamageError(const QSqlError &error);
    // Looks at an error of the point database (the file the connection
    // registry opens); true when it says the file is damaged, which is then
    // logged and marked once per file.
    static bool note(const QSqlError &error);

    static QString markPath(const QString &dbPath);
    // Why the database at `dbPath` was marked; empty when it is not.
    static QString reason(const QString &dbPath);
    // Removes the mark once the file is set aside.
    static void clear(const QString &dbPath);

    // Runs, on the thread that saw the error, when a file is marked; the
    // owner of the database tells the user from there.
    using Listener = std::function<void(const QString &dbPath, const QString &reason)>;
    static void setListener(Listener listener);
};
