#include "services/updater/updateterminalservice.h"

#include "appcore/appenv.h"
#include "services/updater/updaterexception.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "shared/contextcontinuation.h"
#include "shared/datapaths.h"
#include "shared/logging.h"
#include "shared/startcommandline.h"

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
#include <QStringEncoder>
#include <QSslConfiguration>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Names that become a path or an address (package, version, archive): a
// letter or digit first, so none is empty, "." or "..", has an empty stem
// (".7z") or reads as an option ("-x.7z"); then nothing that could leave the
// repository or the archive folder. The scripts state the same pattern.
bool isPlainUpdateName(const QString &name)
{
    // Anchored on the whole text: "$" alone would let a trailing line feed in.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*")));
    return plain.match(name).hasMatch();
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

// Every request of the updater is built here, so none leaves without TLS:
// the archives' authenticity rests on it.
QNetworkRequest updateRequest(const QUrl &url, const QList<QSslCertificate> &caCertificates)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw TextException(QStringLiteral("the update origin is not https"), url.toDisplayString());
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
    // loopback; every request refuses anything but an https origin.
    const QString origin = qEnvironmentVariable("VX4_UPDATE_ORIGIN");
    if (!origin.isEmpty())
        settings.origin = QUrl(origin, QUrl::StrictMode);
}

UpdateTerminalService::~UpdateTerminalService()
{
    // The job and the check before the hand-over run on the pool with this
    // object's state and need no other thread to finish: abort what they
    // wait for and let them end first.
    stopping = true;
    for (QFuture<void> *work : {&job, &recheck}) {
        try {
            work->waitForFinished();
        } catch (...) {
            // reported where the work is handled
        }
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
        logFailure(e);
    }
}

void UpdateTerminalService::logFailure(const AppException &e)
{
    VX_WARNING("[UPDATER] op=run status=error msg=" << e.message() << " desc=" << e.description());
}

QFuture<bool> UpdateTerminalService::checkUpdate()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this] { return fetchDescription(); });
}

QByteArray UpdateTerminalService::fetchSmallFile(const QUrl &url, qint64 maxBytes)
{
    // A manager of the job's own thread: the job needs no other thread, so
    // the service can wait for it when it goes away.
    QNetworkAccessManager manager;
    QNetworkRequest request = updateRequest(url, settings.caCertificates);
    request.setTransferTimeout(settings.checksumTimeoutMs);
    QNetworkReply *reply = manager.get(request);
    ReplyBody *body = ReplyBody::attach(reply, maxBytes);
    QTimer limit; // the whole file in this time, however slowly it trickles
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(settings.checksumTimeoutMs);
    updateWaitFor(reply, stopping);
    const bool ok = updateReplyOk(reply) && !body->exceeded();
    QByteArray bytes = body->take();
    reply->deleteLater();
    if (!ok)
        throw UpdaterException(-3);
    return bytes;
}

bool UpdateTerminalService::fetchDescription()
{
    return parseUpdatesXml(fetchSmallFile(descriptionUrl(), settings.maxDescriptionBytes));
}

bool UpdateTerminalService::parseUpdatesXml(const QByteArray &body)
{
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
        // Streamed to the file as it arrives, up to the limit: an archive
        // that announces or grows beyond it stops before it fills the disk.
        ReplyBody *body = ReplyBody::attach(reply, settings.maxArchiveBytes,
                                            [&file](const QByteArray &piece) {
                                                return file.write(piece) == piece.size();
                                            });
        updateWaitFor(reply, stopping);
        body->take(); // the last piece into the file
        file.close();
        const bool tooLarge = body->exceeded();
        const bool writeFailed = body->sinkFailed();
        const bool ok = updateReplyOk(reply);
        reply->deleteLater();
        if (tooLarge) {
            file.remove();
            throw UpdaterException(-2);
        }
        if (writeFailed)
            throw UpdaterException(-4);
        if (!ok)
            throw UpdaterException(-3);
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
    const QByteArray body = fetchSmallFile(url, settings.maxChecksumBytes);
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
    if (recheck.isRunning())
        return; // already on its way
    // Hashing the archives again takes seconds for a big update: on the
    // pool, then back on this thread to hand over.
    // Should this service be destroyed meanwhile (its destructor waits for
    // the check), nothing is handed over.
    recheck = QtConcurrent::run(QThreadPool::globalInstance(), [this] { checkArchivesUnchanged(); });
    continueIn(
        this, recheck, [this] { runUpdateScript(); },
        [this](const AppException &e) {
            logFailure(e);
            emit push(PushType::Error, e.message(), false);
        });
}

void UpdateTerminalService::checkArchivesUnchanged() const
{
    // What was verified is what gets installed: an archive changed since
    // then starts nothing.
    for (const UpdateArchive &archive : archives) {
        if (archive.sha1.isEmpty()
            || updateFileSha1(archiveDir + QLatin1Char('/') + archive.fileName) != archive.sha1)
            throw UpdaterException(-2);
    }
}

QString UpdateTerminalService::powershellQuoted(const QString &text)
{
    // PowerShell ends a single-quoted string at any of these quote marks;
    // doubled, each stands for itself.
    QString quoted = text;
    for (const QChar quote : {QChar(0x27), QChar(0x2018), QChar(0x2019), QChar(0x201A), QChar(0x201B)})
        quoted.replace(quote, QString(2, quote));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList UpdateTerminalService::powershellArguments(const QString &script,
                                                       const QString &executable,
                                                       const QString &archiveDir,
                                                       const QString &archives)
{
    // The script's own text, handed over on the command line: PowerShell
    // runs nothing from the update folder, which the user can write.
    const QString command = QStringLiteral("& {\n%1\n} -ExePath %2 -ArchivePath %3 -Archives %4")
                                .arg(script, powershellQuoted(executable),
                                     powershellQuoted(archiveDir), powershellQuoted(archives));
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const QByteArray encoded = QByteArray(utf16(command)).toBase64();
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-EncodedCommand"), QString::fromLatin1(encoded)};
}

void UpdateTerminalService::runUpdateScript()
{
    const QString executable = settings.executablePath.isEmpty()
                                   ? QCoreApplication::applicationFilePath()
                                   : settings.executablePath;
    // The scripts install exactly these archives, each after checking its
    // hash again; anything else in the folder is ignored.
#ifdef Q_OS_WIN
    QStringList pairs; // "name:sha1"
    for (const UpdateArchive &archive : std::as_const(archives))
        pairs << archive.fileName + QLatin1Char(':') + QString::fromLatin1(archive.sha1);
    const QString program = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))
                            + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    const QStringList arguments =
        powershellArguments(script, QDir::toNativeSeparators(executable),
                            QDir::toNativeSeparators(archiveDir), pairs.join(QLatin1Char(',')));
#else
    QStringList verified; // name, sha1, name, sha1, ...
    for (const UpdateArchive &archive : std::as_const(archives))
        verified << archive.fileName << QString::fromLatin1(archive.sha1);
    const QString scriptPath = tempDir + QStringLiteral("/update.sh");
    const QString program = QStringLiteral("/bin/sh");
    // The application comes back with the command line it was started
    // with (a kiosk's -platform among it).
    const QStringList arguments = QStringList{scriptPath, executable, archiveDir,
                                              QString::number(QCoreApplication::applicationPid())}
                                  + verified + QStringList{QStringLiteral("--")}
                                  + StartCommandLine::arguments();

    // Runs as this same user, so the file gains nobody anything.
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw UpdaterException(-4);
    const QByteArray text = script.toUtf8();
    const qint64 written = file.write(text);
    file.close();
    if (written != text.size())
        throw UpdaterException(-4);
#endif

    if (!settings.launch(program, arguments))
        throw TextException(tr("Не удалось запустить установку обновления"), program);
    settings.quit();
}
