#include "tempdatadir.h"

#include <QDir>
#include <QStandardPaths>

TempDataDir::TempDataDir() : m_oldHome(qgetenv("HOME"))
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", QFile::encodeName(m_dir.path()));
}

TempDataDir::~TempDataDir()
{
    qputenv("HOME", m_oldHome);
}

QString TempDataDir::appDataPath() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(path);
    return path;
}
