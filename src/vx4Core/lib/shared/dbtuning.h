#pragma once

#include <QSqlDatabase>
#include <QString>

// The SQLite settings applied by statement. The 5000 ms busy timeout comes
// with the connect options instead, so every clone inherits it.
class DbTuning
{
public:
    // Write-ahead logging on an open connection; a property of the file.
    static void applyPragmas(QSqlDatabase &db);
    // Moves the WAL into the database file and truncates it; logs what the
    // pragma returned. False when it did not complete (a reader kept it busy,
    // or it failed).
    static bool checkpoint(QSqlDatabase &db, const QString &label);
};
