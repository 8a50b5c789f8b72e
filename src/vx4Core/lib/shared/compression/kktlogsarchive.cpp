#include "shared/compression/kktlogsarchive.h"

#include "shared/compression/zipwriter.h"
#include "shared/datapaths.h"
#include "shared/logging.h"

#include <QDir>
#include <QFile>

QString KktLogsArchive::create()
{
    const QFileInfoList files =
        QDir(kktLogsDir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    if (files.isEmpty())
        return {};
    const QByteArray archive = writeZip(files, maxContentBytes);
    if (archive.isEmpty())
        return {};

    const QString path = kktLogsZipPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VX_WARNING("[KKTLOGS] op=create status=error msg=" << file.errorString() << " path=" << path);
        return {};
    }
    const qint64 written = file.write(archive);
    file.close();
    // A cut archive is no archive: nothing is better than a broken upload.
    if (written != archive.size()) {
        QFile::remove(path);
        return {};
    }
    return path;
}
