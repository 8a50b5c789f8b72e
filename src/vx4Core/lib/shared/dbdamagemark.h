#pragma once

#include <QString>
#include <functional>

class AppException;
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
    // Whether a failed statement's line is worth logging: always, unless it
    // is one more damage error of a file already marked, which is logged at
    // most once a minute.
    static bool shouldLogRepeatedFailure(const QSqlError &error);
    // The same for a failure line about an exception (a DBException's error).
    static bool shouldLogRepeatedFailure(const AppException &e);

    static QString markPath(const QString &dbPath);
    // Why the database at `dbPath` was marked; empty when it is not.
    static QString reason(const QString &dbPath);
    // Removes the mark once the file is set aside.
    static void clear(const QString &dbPath);

    // Runs, on the thread that saw the error, when damage is first found;
    // the owner of the database tells the user from there. `notSetAside` is
    // empty when the mark was written now (the next start sets the file
    // aside), otherwise why the file will not be set aside by itself: the
    // mark cannot be written, the database is read-only, or it was marked
    // before and could not be set aside at start-up.
    using Listener = std::function<void(const QString &dbPath, const QString &reason,
                                        const QString &notSetAside)>;
    static void setListener(Listener listener);
};
