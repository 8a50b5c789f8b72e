#include "services/updater/updateterminalservice.h"

#include "appcore/appenv.h"
#include "services/updater/updaterexception.h"
#include "services/vxapi/networkrequester.h"
#include "shared/datapaths.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Names that become a path or an address: nothing that could leave the
// repository or the archive folder.
bool isPlainUpdateName(const QString &name)
{
    // Anchored on the whole text: "$" alone would let a trailing line feed in.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    return name != QLatin1String(".") && name != QLatin1String("..") && plain.match(name).hasMatch();
}

// The part of the version after the first "-" up to the next one: 85 in
// "1.0.2-85", 86 in "1.0.2-86-rc".
int updateVersionCode(const QString &version, bool *ok)
{
    const qsizetype dash = version.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        *ok = false;
        return 0;
    }
    const qsizetype next = version.indexOf(QLatin1Char('-'), dash + 1);
    return version.mid(dash + 1, next < 0 ? -1 : next - dash - 1).toInt(ok, 10);
}

// The SHA-1 of the whole file, 40 lower-case hex digits; -2 when unreadable.
QByteArray updateFileSha1(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdaterException(-2);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        throw UpdaterException(-2);
    return hash.result().toHex();
}

QString updateScriptResource()
{
#ifdef Q_OS_WIN
    QFile file(QStringLiteral(":/updater/update.ps1"));
#else
    QFile file(QStringLiteral(":/updater/update.sh"));
#endif
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Runs a local event loop until the reply has finished; a service going
// away aborts it, so the job never outlives its service for long.
void updateWaitFor(QNetworkReply *reply, const std::atomic<bool> &stopping)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
        if (stopping)
            reply->abort();
    });
    watch.start(100);
    loop.exec();
}

QNetworkRequest updateRequest(const QUrl &url, const QList<QSslCertificate> &caCertificates)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!caCertificates.isEmpty())
        tls.addCaCertificates(caCertificates);
    request.setSslConfiguration(tls);
    return NetworkRequester::onOrigin(request);
}

bool updateReplyOk(QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}
}

UpdateTerminalService::UpdateTerminalService(AppEnv *env, QObject *parent)
    : IService(parent), env(env), script(updateScriptResource())
{
    settings.launch = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    settings.quit = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    };
    // Lets a whole display run (tests, the demonstration) keep its check on
    // loopback; run() refuses anything but an https origin.
    const QString origin = qEnvironmentVariable("VX4_UPDATE_ORIGIN");
    if (!origin.isEmpty())
        settings.origin = QUrl(origin, QUrl::StrictMode);
}

UpdateTerminalService::~UpdateTerminalService()
{
    // The job runs on the pool with this object's state and needs no other
    // thread to finish: abort what it waits for and let it end first.
    stopping = true;
    try {
        job.waitForFinished();
    } catch (...) {
        // the job reports its own failures
    }
}

void UpdateTerminalService::setSettings(const Settings &value)
{
    const Settings defaults = settings;
    settings = value;
    if (!settings.launch)
        settings.launch = defaults.launch;
    if (!settings.quit)
        settings.quit = defaults.quit;
}

QUrl UpdateTerminalService::descriptionUrl() const
{
    QUrl url = settings.origin;
    url.setPath(QStringLiteral("/terminal/master/repository/Updates.xml"));
    return url;
}

QUrl UpdateTerminalService::archiveBase() const
{
    QUrl url = settings.origin;
    url.setPath(QStringLiteral("/queue/master/repository"));
    return url;
}

void UpdateTerminalService::run()
{
    // Every first synchronisation runs the core again; a second check could
    // remove the folder under a download that is still going on.
    if (started.exchange(true))
        return;
    // The archives' authenticity rests on TLS to the update host.
    const QUrl &origin = settings.origin;
    if (!origin.isValid() || origin.scheme() != QLatin1String("https") || origin.host().isEmpty()) {
        VX_WARNING("[UPDATER] op=run status=error msg=" << QStringLiteral("the update origin is not https")
                                                       << " desc=" << origin.toDisplayString());
        return;
    }
    tempDir = appLocalDataDir() + QStringLiteral("/update_temp");
    archiveDir = tempDir + QStringLiteral("/archive");
    if (QDir(tempDir).exists())
        QDir(tempDir).removeRecursively();
    job = QtConcurrent::run(QThreadPool::globalInstance(), [this] { runJob(); });
}

void UpdateTerminalService::stop() {}

void UpdateTerminalService::runJob()
{
    try {
        if (!fetchDescription())
            return;
        prepareArchiveDir();
        if (!downloadArchives())
            throw UpdaterException(-2);
        QPointer<UpdateTerminalService> self(this);
        emit request(tr("Доступно обновление"), tr("Обновление готово к установке. Перезапустить?"),
                     [self](bool restart) {
                         if (self)
                             self->answer(restart);
                     });
    } catch (const AppException &e) {
        VX_WARNING("[UPDATER] op=run status=error msg=" << e.message()
                                                       << " desc=" << e.description());
    }
}

QFuture<bool> UpdateTerminalService::checkUpdate()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this] { return fetchDescription(); });
}

bool UpdateTerminalService::fetchDescription()
{
    // A manager of the job's own thread: the check needs no other thread,
    // so the service can wait for it when it goes away.
    QNetworkAccessManager manager;
    QNetworkRequest request = updateRequest(descriptionUrl(), settings.caCertificates);
    request.setTransferTimeout(settings.checksumTimeoutMs);
    QNetworkReply *reply = manager.get(request);
    updateWaitFor(reply, stopping);
    return parseUpdatesXml(reply);
}

bool UpdateTerminalService::parseUpdatesXml(QNetworkReply *reply)
{
    if (!reply || !updateReplyOk(reply)) {
        if (reply)
            reply->deleteLater();
        throw UpdaterException(-3);
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    QStringList names;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Name")) {
            packageName = xml.readElementText();
        } else if (xml.name() == QLatin1String("Version")) {
            packageVersion = xml.readElementText();
        } else if (xml.name() == QLatin1String("DownloadableArchives")) {
            names.clear();
            const QStringList parts = xml.readElementText().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &part : parts) {
                if (!part.trimmed().isEmpty())
                    names << part.trimmed();
            }
        }
    }
    if (xml.hasError() || packageName.isEmpty() || packageVersion.isEmpty() || names.isEmpty())
        return false;
    // The names become paths and addresses.
    if (!isPlainUpdateName(packageName) || !isPlainUpdateName(packageVersion))
        return false;
    for (const QString &name : std::as_const(names)) {
        if (!isPlainUpdateName(name))
            return false;
    }

    bool ok = false;
    const int published = updateVersionCode(packageVersion, &ok);
    if (!ok)
        return false;
    const int local = env->versionCode.get().toInt(); // 0 when not a number
    if (published <= local)
        return false;

    archives.clear();
    const QString base = archiveBase().toString();
    for (const QString &name : std::as_const(names)) {
        UpdateArchive archive;
        archive.fileName = name;
        archive.archiveUrl = QUrl(QStringLiteral("%1/%2/%3%4").arg(base, packageName,
                                                                    packageVersion, name));
        archives << archive;
    }
    return true;
}

void UpdateTerminalService::prepareArchiveDir()
{
    if (QDir(archiveDir).exists())
        QDir(archiveDir).removeRecursively();
    QDir().mkpath(archiveDir);
}

bool UpdateTerminalService::downloadArchives()
{
    QNetworkAccessManager manager; // of this job's thread; its replies go with it
    if (archives.isEmpty())
        return false;
    for (UpdateArchive &archive : archives) {
        const QString path = archiveDir + QLatin1Char('/') + archive.fileName;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UpdaterException(-4);

        QNetworkRequest request = updateRequest(archive.archiveUrl, settings.caCertificates);
        // Restarted by every byte: a stalled transfer fails, a slow one not.
        request.setTransferTimeout(settings.stallTimeoutMs);
        QNetworkReply *reply = manager.get(request);
        bool writeFailed = false;
        const auto store = [&] {
            if (!reply->isOpen()) // aborted
                return;
            const QByteArray data = reply->readAll();
            if (file.write(data) != data.size())
                writeFailed = true;
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, store);
        updateWaitFor(reply, stopping);
        store();
        file.close();
        const bool ok = updateReplyOk(reply);
        reply->deleteLater();
        if (!ok)
            throw UpdaterException(-3);
        if (writeFailed)
            throw UpdaterException(-4);
        QByteArray sha1;
        if (!verifySha1(path, archive.archiveUrl, &sha1))
            return false;
        archive.sha1 = sha1;
    }
    return true;
}

bool UpdateTerminalService::verifySha1(const QString &path, const QUrl &archiveUrl,
                                       QByteArray *sha1)
{
    const QByteArray local = updateFileSha1(path);
    if (sha1)
        *sha1 = local;

    QUrl url = archiveUrl;
    url.setPath(archiveUrl.path() + QStringLiteral(".sha1"));
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(updateRequest(url, settings.caCertificates));
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(settings.checksumTimeoutMs);
    updateWaitFor(reply, stopping);
    const bool ok = updateReplyOk(reply);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (!ok)
        throw UpdaterException(-3);

    const QString published = QString::fromUtf8(body)
                                  .trimmed()
                                  .split(QRegularExpression(QStringLiteral("\\s+")))
                                  .constFirst()
                                  .toLower();
    return published == QString::fromLatin1(local);
}

void UpdateTerminalService::removeTempDir()
{
    if (!tempDir.isEmpty() && QDir(tempDir).exists())
        QDir(tempDir).removeRecursively();
}

void UpdateTerminalService::answer(bool restart)
{
    if (!restart) {
        removeTempDir();
        return;
    }
    try {
        runUpdateScript();
    } catch (const AppException &e) {
        VX_WARNING("[UPDATER] op=run status=error msg=" << e.message()
                                                       << " desc=" << e.description());
        emit push(PushType::Error, e.message(), false);
    }
}

void UpdateTerminalService::runUpdateScript()
{
    // What was verified is what gets installed: an archive changed since
    // then starts nothing.
    for (const UpdateArchive &archive : std::as_const(archives)) {
        if (archive.sha1.isEmpty()
            || updateFileSha1(archiveDir + QLatin1Char('/') + archive.fileName) != archive.sha1)
            throw UpdaterException(-2);
    }

    const QString executable = settings.executablePath.isEmpty()
                                   ? QCoreApplication::applicationFilePath()
                                   : settings.executablePath;
    // The scripts install exactly these archives, each after checking its
    // hash again; anything else in the folder is ignored.
#ifdef Q_OS_WIN
    QStringList pairs; // "name:sha1"
    for (const UpdateArchive &archive : std::as_const(archives))
        pairs << archive.fileName + QLatin1Char(':') + QString::fromLatin1(archive.sha1);
    const QString scriptPath = tempDir + QStringLiteral("/update.ps1");
    const QString program = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))
                            + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    const QStringList arguments = {QStringLiteral("-NoProfile"),   QStringLiteral("-ExecutionPolicy"),
                                   QStringLiteral("Bypass"),       QStringLiteral("-File"),
                                   QDir::toNativeSeparators(scriptPath), QStringLiteral("-ExePath"),
                                   QDir::toNativeSeparators(executable), QStringLiteral("-ArchivePath"),
                                   QDir::toNativeSeparators(archiveDir), QStringLiteral("-Archives"),
                                   pairs.join(QLatin1Char(','))};
#else
    QStringList verified; // name, sha1, name, sha1, ...
    for (const UpdateArchive &archive : std::as_const(archives))
        verified << archive.fileName << QString::fromLatin1(archive.sha1);
    const QString scriptPath = tempDir + QStringLiteral("/update.sh");
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments = QStringList{scriptPath, executable, archiveDir,
                                              QString::number(QCoreApplication::applicationPid())}
                                  + verified;
#endif

    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw UpdaterException(-4);
    const QByteArray text = script.toUtf8();
    const qint64 written = file.write(text);
    file.close();
    if (written != text.size())
        throw UpdaterException(-4);

    if (!settings.launch(program, arguments))
        throw TextException(tr("Не удалось запустить установку обновления"), program);
    settings.quit();
}
