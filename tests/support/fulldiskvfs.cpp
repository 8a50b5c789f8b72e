#include "fulldiskvfs.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace {
sqlite3_vfs *fullDiskBase = nullptr;
sqlite3_vfs fullDiskVfs;
QMutex fullDiskMutex;
QByteArray fullDiskTarget; // "<path>-wal" while failing, else empty

// Our file: the base VFS's file follows it in the same allocation.
struct FullDiskFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool wal;
    char path[512];
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<FullDiskFile *>(file)->real;
}

bool fullDiskShouldFail(sqlite3_file *file)
{
    const auto *own = reinterpret_cast<FullDiskFile *>(file);
    if (!own->wal)
        return false;
    QMutexLocker lock(&fullDiskMutex);
    return !fullDiskTarget.isEmpty() && fullDiskTarget == own->path;
}

int fdClose(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return rc;
}
int fdRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int fdWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    if (fullDiskShouldFail(f))
        return SQLITE_FULL;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int fdTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fdSync(sqlite3_file *f, int flags)
{
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fdFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fdLock(sqlite3_file *f, int lock)
{
    return realOf(f)->pMethods->xLock(realOf(f), lock);
}
int fdUnlock(sqlite3_file *f, int lock)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), lock);
}
int fdCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fdFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fdSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fdDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int fdShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int fdShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fdShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int fdShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int fdFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int fdUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods fullDiskMethods = {
    3,          fdClose,         fdRead,     fdWrite,        fdTruncate,
    fdSync,     fdFileSize,      fdLock,     fdUnlock,       fdCheckReservedLock,
    fdFileControl, fdSectorSize, fdDeviceCharacteristics, fdShmMap, fdShmLock,
    fdShmBarrier, fdShmUnmap,    fdFetch,    fdUnfetch,
};

int fullDiskOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags,
                 int *outFlags)
{
    auto *own = reinterpret_cast<FullDiskFile *>(file);
    own->real = reinterpret_cast<sqlite3_file *>(own + 1);
    own->wal = (flags & SQLITE_OPEN_WAL) != 0;
    own->path[0] = 0;
    if (name)
        std::strncpy(own->path, name, sizeof own->path - 1);
    own->path[sizeof own->path - 1] = 0;
    const int rc = fullDiskBase->xOpen(fullDiskBase, name, own->real, flags, outFlags);
    // SQLite calls xClose even after a failed open, when pMethods is set.
    own->base.pMethods = own->real->pMethods ? &fullDiskMethods : nullptr;
    return rc;
}

int fullDiskDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return fullDiskBase->xDelete(fullDiskBase, name, syncDir);
}
int fullDiskAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return fullDiskBase->xAccess(fullDiskBase, name, flags, out);
}
int fullDiskFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return fullDiskBase->xFullPathname(fullDiskBase, name, size, out);
}
void *fullDiskDlOpen(sqlite3_vfs *, const char *name)
{
    return fullDiskBase->xDlOpen(fullDiskBase, name);
}
void fullDiskDlError(sqlite3_vfs *, int size, char *out)
{
    fullDiskBase->xDlError(fullDiskBase, size, out);
}
void (*fullDiskDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return fullDiskBase->xDlSym(fullDiskBase, handle, symbol);
}
void fullDiskDlClose(sqlite3_vfs *, void *handle)
{
    fullDiskBase->xDlClose(fullDiskBase, handle);
}
int fullDiskRandomness(sqlite3_vfs *, int size, char *out)
{
    return fullDiskBase->xRandomness(fullDiskBase, size, out);
}
int fullDiskSleep(sqlite3_vfs *, int micro)
{
    return fullDiskBase->xSleep(fullDiskBase, micro);
}
int fullDiskCurrentTime(sqlite3_vfs *, double *out)
{
    return fullDiskBase->xCurrentTime(fullDiskBase, out);
}
int fullDiskLastError(sqlite3_vfs *, int size, char *out)
{
    return fullDiskBase->xGetLastError ? fullDiskBase->xGetLastError(fullDiskBase, size, out) : 0;
}
int fullDiskCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return fullDiskBase->xCurrentTimeInt64(fullDiskBase, out);
}
}

void FullDiskVfs::install()
{
    QMutexLocker lock(&fullDiskMutex);
    if (fullDiskBase)
        return;
    fullDiskBase = sqlite3_vfs_find(nullptr);
    std::memset(&fullDiskVfs, 0, sizeof fullDiskVfs);
    fullDiskVfs.iVersion = 2;
    fullDiskVfs.szOsFile = int(sizeof(FullDiskFile)) + fullDiskBase->szOsFile;
    fullDiskVfs.mxPathname = fullDiskBase->mxPathname;
    fullDiskVfs.zName = "vx4-full-disk";
    fullDiskVfs.xOpen = fullDiskOpen;
    fullDiskVfs.xDelete = fullDiskDelete;
    fullDiskVfs.xAccess = fullDiskAccess;
    fullDiskVfs.xFullPathname = fullDiskFullPathname;
    fullDiskVfs.xDlOpen = fullDiskDlOpen;
    fullDiskVfs.xDlError = fullDiskDlError;
    fullDiskVfs.xDlSym = fullDiskDlSym;
    fullDiskVfs.xDlClose = fullDiskDlClose;
    fullDiskVfs.xRandomness = fullDiskRandomness;
    fullDiskVfs.xSleep = fullDiskSleep;
    fullDiskVfs.xCurrentTime = fullDiskCurrentTime;
    fullDiskVfs.xGetLastError = fullDiskLastError;
    fullDiskVfs.xCurrentTimeInt64 = fullDiskCurrentTimeInt64;
    sqlite3_vfs_register(&fullDiskVfs, 1);
}

void FullDiskVfs::fail(const QString &databasePath)
{
    // SQLite names the log by the database's full path, links resolved.
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    QMutexLocker lock(&fullDiskMutex);
    fullDiskTarget = (canonical.isEmpty() ? databasePath : canonical).toUtf8() + "-wal";
}

void FullDiskVfs::stop()
{
    QMutexLocker lock(&fullDiskMutex);
    fullDiskTarget.clear();
}
