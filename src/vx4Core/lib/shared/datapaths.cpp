#include "shared/datapaths.h"

#include "shared/dbconnectionregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

QString ensureDir(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString appLocalDataDir()
{
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString dataDir()
{
    return appLocalDataDir();
}

QString pointDbPath()
{
    return dataDir() + QStringLiteral("/point.db");
}

QString logsDbPath()
{
    return dataDir() + QStringLiteral("/logs.db");
}

QString kktLogsDir()
{
    return ensureDir(appLocalDataDir() + QStringLiteral("/kkt-logs"));
}

QString kktLogsZipPath()
{
    return appLocalDataDir() + QStringLiteral("/kkt-logs.zip");
}

void removeFileIfPathSet(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString openedPointDbFile()
{
    const QString name = DbConnectionRegistry::instance()->mainParams().databaseName;
    const QString file = name.startsWith(QLatin1String("file:")) ? QUrl(name).toLocalFile() : name;
    return file == QLatin1String(":memory:") ? QString() : file;
}
