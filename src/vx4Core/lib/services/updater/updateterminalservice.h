#pragma once

#include "appcore/iservice.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>

class AppEnv;
class AppException;
class QNetworkReply;

// One archive of the update: its name in the description and its address.
struct UpdateArchive
{
    QString fileName;
    QUrl archiveUrl;
    QByteArray sha1; // lower-case hex, known once the download was verified
};

// Keeps the installation current: once per start it reads the update
// description, and when a higher version code is published it downloads and
// verifies the archives, asks whether to restart and on consent hands over to
// the update script and quits.
//
// Integrity: each archive must match the SHA-1 published beside it (checked
// after the download and again right before the script starts). SHA-1 proves
// integrity only; that the archive is the maker's rests on TLS, verified
// against the system's (or the given) certificate authorities, to the one
// fixed update host. No TLS error is ever ignored.
class UpdateTerminalService : public IService
{
    Q_OBJECT
public:
    // Where and how the service reaches the update repository, and how it
    // hands over; tests point it at a loopback stand-in and record the rest.
    struct Settings
    {
        QUrl origin = QUrl(QStringLiteral("https://update.veltranix.example"));
        QList<QSslCertificate> caCertificates; // added to the system's when given
        int stallTimeoutMs = 60000; // an archive with no byte for this long fails
        int checksumTimeoutMs = 30000; // the whole description or checksum file
        // Size limits: a file that announces or grows beyond its limit stops
        // while it downloads. An archive's is far above a real update (tens
        // of MiB) and still keeps a broken or hostile server from filling
        // the disk.
        qint64 maxDescriptionBytes = qint64(1) * 1024 * 1024;
        qint64 maxChecksumBytes = 4 * 1024;
        qint64 maxArchiveBytes = qint64(1) * 1024 * 1024 * 1024;
        // Starts the program detached; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments)> launch;
        std::function<void()> quit;
        QString executablePath; // empty: this process's executable
    };

    explicit UpdateTerminalService(AppEnv *env, QObject *parent = nullptr);
    // Aborts a check or download still running and waits for it.
    ~UpdateTerminalService() override;

    void setSettings(const Settings &settings);

public Q_SLOTS:
    // Acts on the first call of the process only.
    void run() override;
    void stop() override;

private:
    friend class TestUpdateTerminalService;

    void runJob();
    static void logFailure(const AppException &e);
    // The description read on the calling (pool) thread; throws on failure.
    bool fetchDescription();
    QFuture<bool> checkUpdate(); // fetchDescription() on the pool
    // A description or checksum file, whole, within `maxBytes`; -3 when it
    // cannot be fetched or is larger.
    QByteArray fetchSmallFile(const QUrl &url, qint64 maxBytes);

    bool parseUpdatesXml(const QByteArray &body);
    void prepareArchiveDir();
    bool downloadArchives();
    // `sha1` receives the file's own hash.
    bool verifySha1(const QString &path, const QUrl &archiveUrl, QByteArray *sha1 = nullptr);
    // -2 when an archive changed since it was verified.
    void checkArchivesUnchanged() const;
    // Writes (elsewhere than on Windows) and starts the update script, then
    // quits; throws UpdaterException when the script cannot be written, or
    // TextException when it cannot be started.
    void runUpdateScript();
    void removeTempDir();
    void answer(bool restart);

    // The first, non-elevated step on Windows: powershell.exe runs `script`
    // itself, encoded on its command line, with the three parameters (paths
    // as Windows writes them).
    static QStringList powershellArguments(const QString &script, const QString &executable,
                                           const QString &archiveDir, const QString &archives);
    static QString powershellQuoted(const QString &text);

    QUrl descriptionUrl() const;
    QUrl archiveBase() const;

    AppEnv *env; // not owned
    QString packageName;
    QString packageVersion;
    QList<UpdateArchive> archives;
    QString tempDir;
    QString archiveDir;
    QString script;
    Settings settings;
    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    QFuture<void> job;
    QFuture<void> recheck; // the archives hashed again before the hand-over
};
