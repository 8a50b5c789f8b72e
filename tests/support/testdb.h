#pragma once

#include <QString>

// Creates the point database file `path` as a fresh start of the application
// leaves it: the whole current schema and the 50 migration names recorded.
// Returns `path`, or an empty string (with a warning) when that failed.
QString createMigratedPointDb(const QString &path);

// Damages the table `table` of the closed database file `path` as a bad
// disk would: its root page is overwritten, while the file's header and every
// other table stay whole. The write-ahead log is checkpointed first, so the
// page is read from the file. False (with a warning) when that failed.
bool overwriteTablePages(const QString &path, const QString &table);
