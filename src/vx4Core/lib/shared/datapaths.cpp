#include "datapaths.h"

#include <QDir>
#include <QStandardPaths>

QString appLocalDataDir()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return path;
}

QString pointDbPath()
{
    return appLocalDataDir() + QStringLiteral("/point.db");
}

QString logsDbPath()
{
    return appLocalDataDir() + QStringLiteral("/logs.db");
}
