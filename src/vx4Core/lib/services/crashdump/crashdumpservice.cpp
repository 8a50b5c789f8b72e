#include "services/crashdump/crashdumpservice.h"

#include "appcore/appenv.h"
#include "services/crashdump/crashdumpwriter.h"
#include "services/vxapi/vxapi.h"
#include "shared/compression/zipwriter.h"
#include "shared/datapaths.h"
#include "shared/logging.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The archive of a report: beside it, ".dmp" turned into ".zip" (an archive
// maps to itself).
QString crashArchivePath(const QFileInfo &file)
{
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName()
        + QStringLiteral(".zip");
}

// Yields true when an archive is ready to be sent in place of the file.
bool crashPack(const QString &filePath, const QString &archivePath)
{
    if (QFileInfo::exists(archivePath))
        return true;
    const QByteArray archive = writeZip({QFileInfo(filePath)}, 0);
    if (archive.isEmpty())
        return false;
    QFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString error = file.errorString();
        logging::LineBuilder line;
        line << "[CRASHDUMP] op=pack status=error msg=" << error;
        logMessage(line.text(), logging::baseName(__FILE__), "CrashDumpService::sendDump",
                   __LINE__, 2);
        return false;
    }
    const qint64 written = file.write(archive);
    file.close();
    if (written != archive.size()) {
        QFile::remove(archivePath);
        return false;
    }
    return true;
}
}

CrashDumpService::CrashDumpService(AppEnv *env, VXAPI *api, QObject *parent)
    : IService(parent), api(api)
{
    // Direct: the writer must see the setting as soon as it changes,
    // whichever thread changed it.
    auto *config = &env->terminalConfig;
    connect(
        config, &PrivateEnvVariable::changed, this,
        [config] { CrashDumpWriter::fullDumpEnabled = config->get().is_full_dump; },
        Qt::DirectConnection);
}

QFileInfoList CrashDumpService::crashFiles()
{
    return QDir(dataDir()).entryInfoList({QStringLiteral("crash-*.dmp"), QStringLiteral("crash-*.zip")},
                                         QDir::Files | QDir::CaseSensitive, QDir::Time);
}

void CrashDumpService::run()
{
    // Every first synchronisation runs the core again: one question per start.
    if (checked)
        return;
    checked = true;
    const QFileInfoList files = crashFiles();
    if (files.isEmpty())
        return;
    QPointer<CrashDumpService> self(this);
    emit request(tr("Программа неожиданно завершилась"), tr("Отправить информацию о сбое?"),
                 [self, files](bool send) {
                     if (send) {
                         if (self)
                             self->send(files);
                         return;
                     }
                     for (const QFileInfo &file : files)
                         QFile::remove(file.absoluteFilePath());
                 });
}

void CrashDumpService::stop() {}

// A report and its archive go as one sending: the report stands for the
// pair (its sending uses the archive when there is one, and its success
// deletes both); a lone archive stands for itself.
void CrashDumpService::send(const QFileInfoList &files)
{
    QStringList order;
    QHash<QString, QFileInfo> chosen;
    for (const QFileInfo &file : files) {
        const QString archive = crashArchivePath(file);
        if (!chosen.contains(archive))
            order << archive;
        if (!chosen.contains(archive) || file.suffix() != QLatin1String("zip"))
            chosen.insert(archive, file);
    }
    for (const QString &archive : order) {
        auto started = sendDump(chosen.value(archive));
        Q_UNUSED(started);
    }
}

QFuture<void> CrashDumpService::sendDump(const QFileInfo &file)
{
    const QString filePath = file.absoluteFilePath();
    const QString archivePath = crashArchivePath(file);
    VXAPI *client = api;
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [filePath, archivePath] { return crashPack(filePath, archivePath); })
        .then([client, filePath, archivePath](bool packed) {
            QMap<QString, QString> parts;
            parts.insert(QStringLiteral("file"), packed ? archivePath : filePath);
            return client->requestUpload(QStringLiteral("dump"), parts);
        })
        .unwrap()
        .then([this, filePath, archivePath](const QJsonObject &) {
            emit push(PushType::Info, tr("Лог падения отправлен"), false);
            QFile::remove(filePath);
            QFile::remove(archivePath);
        })
        .onFailed([this](const AppException &e) {
            logging::LineBuilder line;
            line << "[CRASHDUMP] op=sendDump status=error msg=" << e.message()
                 << " desc=" << e.description();
            logMessage(line.text(), logging::baseName(__FILE__), "CrashDumpService::sendDump",
                       __LINE__, 2);
            emit push(PushType::Error, e.message(), false);
        });
}
