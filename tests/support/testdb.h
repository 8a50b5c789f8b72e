#pragma once

#include <QString>

// Creates the point database file `path` as a fresh start of the application
// leaves it: the whole current schema and the 50 migration names recorded.
// Returns `path`, or an empty string (with a warning) when that failed.
QString createMigratedPointDb(const QString &path);
