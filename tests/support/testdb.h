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

// Adds `count` orders ("order-0001", …, created_at 1, 2, …) to the migrated
// database file `path` through a connection of its own. False (with a
// warning) when that failed.
bool insertOrders(const QString &path, int count);

// Damages the table `table` of the database file `path` as a bad sector
// would, in the middle: the leaf page in the middle of its b-tree is
// overwritten, so a scan reads the rows before it and then fails. The log is
// checkpointed first, so the page is read from the file, and a write after
// it makes every open connection drop the pages it cached. False (with a
// warning) when that failed.
bool overwriteMiddleLeafPage(const QString &path, const QString &table);

// Adds `count` paid "full" receipts ("r-0001", …, rowid order) of the order
// `orderUuid` to the database file `path` through a connection of its own.
// False (with a warning) when that failed.
bool insertPaidReceipts(const QString &path, const QString &orderUuid, int count);

// The rowid of the first row of `table` that a scan in rowid order cannot
// read (the row after the last one read, rowids being dense), or 0 when the
// scan reads every row.
qint64 firstUnreadableRowid(const QString &path, const QString &table);
