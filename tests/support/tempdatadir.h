#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private application data folder for one test: while it lives, HOME points
// into a temporary folder, so QStandardPaths (in test mode) and every database
// path derived from it land there. Restores HOME when destroyed.
class TempDataDir
{
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir &) = delete;
    TempDataDir &operator=(const TempDataDir &) = delete;

    QString path() const { return m_dir.path(); }
    // The application's local data folder inside it (created).
    QString appDataPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
