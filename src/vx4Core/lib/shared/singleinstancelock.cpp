#include "singleinstancelock.h"

#include "shared/datapaths.h"

#include <QLockFile>

bool SingleInstanceLock(QLockFile **lockFile)
{
    if (!lockFile)
        return false;
    *lockFile = new QLockFile(appLocalDataDir() + QStringLiteral("/file.lock"));
    return (*lockFile)->tryLock(100);
}
