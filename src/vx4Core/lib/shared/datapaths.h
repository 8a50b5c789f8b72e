#pragma once

#include <QString>

// Where the application keeps its files. Every path uses "/" as separator;
// folders are created when missing, and a folder that cannot be created is
// not reported: whoever opens a file there fails in its own way.

// The writable application-local data folder (per user, organisation and
// application), created when missing.
QString appLocalDataDir();
// The folder of the databases: the same as appLocalDataDir().
QString dataDir();
QString pointDbPath(); // dataDir() + "/point.db"
QString logsDbPath();  // dataDir() + "/logs.db"
// The file of the point database as the connection registry opened it (a
// test's may lie elsewhere), for files kept beside it; empty when it is in
// memory or not opened.
QString openedPointDbFile();
// The fiscal-register log folder, created when missing.
QString kktLogsDir();
// The archive of that folder; it lies beside the folder, never inside it.
QString kktLogsZipPath();
// Creates the folder at `path` when nothing exists there; returns `path`.
QString ensureDir(const QString &path);
// Deletes the file at `path`; does nothing for an empty path. A failed
// removal is ignored.
void removeFileIfPathSet(const QString &path);
