#pragma once

#include <QString>

// A disk that fills up on request, for tests of what a failed commit leaves.
// install() registers a pass-through SQLite VFS as the process's default, so
// every connection opened afterwards (worker clones included) goes through
// it. While fail() is on for a database path, every write to that database's
// write-ahead log answers SQLITE_FULL: statements still run in the page
// cache, and the COMMIT that must write the log fails as on a full disk.
namespace FullDiskVfs {
// Idempotent; call before the connections under test are opened.
void install();
// Writes to "<databasePath>-wal" fail until stop().
void fail(const QString &databasePath);
void stop();
}
