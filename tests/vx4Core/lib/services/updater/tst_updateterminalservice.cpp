#include "appcore/appenv.h"
#include "httpsstandin.h"
#include "logcapture.h"
#include "patience.h"
#include "pushrecorder.h"
#include "services/updater/updaterexception.h"
#include "services/updater/updateterminalservice.h"
#include "shared/datapaths.h"
#include "shared/startcommandline.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>
#include <QScopeGuard>
#include <QtTest>
#include <signal.h>

namespace {
const QString kDescription = QStringLiteral("/terminal/master/repository/Updates.xml");
const QString kArchives = QStringLiteral("/queue/master/repository/app/1.0.2-86");

QByteArray updatesXml(const QString &name, const QString &version, const QString &archives)
{
    return QStringLiteral("<Updates><PackageUpdate><Name>%1</Name><Version>%2</Version>"
                          "<DownloadableArchives>%3</DownloadableArchives></PackageUpdate>"
                          "</Updates>")
        .arg(name, version, archives)
        .toUtf8();
}

QByteArray sha1Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString updateTemp()
{
    return appLocalDataDir() + QStringLiteral("/update_temp");
}
}

// The self-update against a loopback HTTPS stand-in of the update
// repository, with a CA made for the run.
class TestUpdateTerminalService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestCertificates> m_certs;
    std::unique_ptr<TempDataDir> m_data;
    std::unique_ptr<HttpsStandIn> m_server;
    std::unique_ptr<AppEnv> m_env;
    PushRecorder m_pushes; // outlives the services it watches
    std::unique_ptr<UpdateTerminalService> m_service;
    QList<QStringList> m_launches; // program, then its arguments
    bool m_launchResult = true;
    int m_quits = 0;
    QList<std::function<void(bool)>> m_answers;

    void recordPushes()
    {
        m_pushes.clear();
        m_pushes.watch(m_service.get());
    }

    void makeService(const QSslCertificate &serverCertificate, const QSslKey &key)
    {
        m_server = std::make_unique<HttpsStandIn>(serverCertificate, key);
        QVERIFY(m_server->isListening());
        m_service = std::make_unique<UpdateTerminalService>(m_env.get());
        UpdateTerminalService::Settings settings;
        settings.origin = m_server->origin();
        settings.caCertificates = {m_certs->ca};
        // The product's own deadlines: a loopback TLS exchange on a busy
        // machine can take seconds. A test of a stall sets its own.
        settings.executablePath = QStringLiteral("/opt/queue/bin/queue");
        settings.launch = [this](const QString &program, const QStringList &arguments) {
            m_launches << (QStringList{program} + arguments);
            return m_launchResult;
        };
        settings.quit = [this] { ++m_quits; };
        m_service->setSettings(settings);
        connect(m_service.get(), &IService::request, this,
                [this](QString, QString, std::function<void(bool)> callback) {
                    m_answers << callback;
                });
        recordPushes();
    }

    // A published update of two archives with their checksums.
    void publish(const QByteArray &first = "first archive",
                 const QByteArray &second = "second archive")
    {
        m_server->serve(kDescription, updatesXml("app", "1.0.2-86", "content.7z, data.7z"));
        m_server->serve(kArchives + "content.7z", first);
        m_server->serve(kArchives + "content.7z.sha1", sha1Of(first) + "  content.7z\n");
        m_server->serve(kArchives + "data.7z", second);
        m_server->serve(kArchives + "data.7z.sha1", sha1Of(second) + "\n");
    }

    // Waits for the job: a question, or its warning line.
    bool finished(const LogCapture &log, int timeoutMs = kEventPatienceMs)
    {
        return QTest::qWaitFor(
            [&] {
                return !m_answers.isEmpty()
                    || !log.messages(QStringLiteral("[UPDATER]")).isEmpty();
            },
            timeoutMs);
    }

    bool check()
    {
        QFuture<bool> found = m_service->checkUpdate();
        if (!QTest::qWaitFor([&] { return found.isFinished(); }, kEventPatienceMs))
            return false;
        try {
            return found.result();
        } catch (const AppException &) {
            return false;
        }
    }

private slots:
    void initTestCase()
    {
        m_certs = std::make_unique<TestCertificates>();
        if (!m_certs->isReady())
            QSKIP(qPrintable(m_certs->error()));
        qApp->setProperty("VERSION_CODE", QStringLiteral("85"));
    }

    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        m_env = std::make_unique<AppEnv>();
        m_launches.clear();
        m_launchResult = true;
        m_quits = 0;
        m_answers.clear();
        makeService(m_certs->server, m_certs->serverKey);
    }

    void cleanup()
    {
        // The service waits for its own job when it goes away; this lets the
        // checks started through checkUpdate() end before the server does.
        QVERIFY(QTest::qWaitFor(
            [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, kEventPatienceMs));
        m_service.reset();
        m_server.reset();
        m_env.reset();
        m_data.reset();
    }

    void cleanupTestCase() { qApp->setProperty("VERSION_CODE", QVariant()); }

    void aHigherVersionCodeIsAnUpdate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("found");
        QTest::newRow("86 over 85") << QStringLiteral("1.0.2-86") << true;
        QTest::newRow("85 is ours") << QStringLiteral("1.0.2-85") << false;
        QTest::newRow("no code after a dash") << QStringLiteral("1.0.2") << false;
        QTest::newRow("the part between the dashes counts") << QStringLiteral("1.0.2-86-rc") << true;
        QTest::newRow("not a number") << QStringLiteral("1.0.2-rc") << false;
    }
    void aHigherVersionCodeIsAnUpdate()
    {
        QFETCH(QString, version);
        QFETCH(bool, found);
        m_server->serve(kDescription, updatesXml("app", version, "content.7z"));
        QCOMPARE(check(), found);
    }

    void archiveListsAndAddresses_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("comma and space") << QStringLiteral("content.7z, data.7z")
                                         << QStringList({"content.7z", "data.7z"});
        QTest::newRow("trailing commas") << QStringLiteral("content.7z,,") << QStringList({"content.7z"});
        QTest::newRow("spaces around") << QStringLiteral("\n  content.7z ,\tdata.7z\n")
                                       << QStringList({"content.7z", "data.7z"});
    }
    void archiveListsAndAddresses()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        m_server->serve(kDescription, updatesXml("app", "1.0.2-86", list));
        QVERIFY(check());
        QStringList fileNames;
        for (const UpdateArchive &archive : m_service->archives)
            fileNames << archive.fileName;
        QCOMPARE(fileNames, names);
        QCOMPARE(m_service->archives.at(0).archiveUrl.toString(),
                 m_server->origin().toString() + "/queue/master/repository/app/1.0.2-86content.7z");
    }

    void theLastPackageOfTheDescriptionCounts()
    {
        m_server->serve(kDescription,
                        "<Updates><PackageUpdate><Name>old</Name><Version>1.0.2-90</Version>"
                        "<DownloadableArchives>old.7z</DownloadableArchives></PackageUpdate>"
                        "<PackageUpdate><Name>app</Name><Version>1.0.2-86</Version>"
                        "<DownloadableArchives>new.7z</DownloadableArchives></PackageUpdate>"
                        "</Updates>");
        QVERIFY(check());
        QCOMPARE(m_service->archives.size(), 1);
        QCOMPARE(m_service->archives.at(0).fileName, QStringLiteral("new.7z"));
    }

    void unsafeOrMalformedDescriptionsAreNoUpdate_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("name leaves the repository") << updatesXml("..", "1.0.2-86", "a.7z");
        QTest::newRow("name with a slash") << updatesXml("app/../x", "1.0.2-86", "a.7z");
        QTest::newRow("archive leaves the folder") << updatesXml("app", "1.0.2-86", "../../a.7z");
        QTest::newRow("archive with a query") << updatesXml("app", "1.0.2-86", "a.7z?x=1");
        QTest::newRow("version with a slash") << updatesXml("app", "1.0.2-86/..", "a.7z");
        QTest::newRow("name with a trailing line feed") << updatesXml("app\n", "1.0.2-86", "a.7z");
        QTest::newRow("no archives") << updatesXml("app", "1.0.2-86", " , ");
        QTest::newRow("a child element in Name")
            << QByteArray("<Updates><Name>a<b/></Name><Version>1.0.2-86</Version>"
                          "<DownloadableArchives>a.7z</DownloadableArchives></Updates>");
        QTest::newRow("not XML") << QByteArray("<Updates><Name>app</Name>");
    }
    void unsafeOrMalformedDescriptionsAreNoUpdate()
    {
        QFETCH(QByteArray, xml);
        m_server->serve(kDescription, xml);
        QVERIFY(!check());
    }

    // A name without a stem would make the scripts replace the installation
    // folder itself; one that starts with a dash reads as an option.
    void onlyNamesWithAStemAreTaken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no stem") << QStringLiteral(".7z") << false;
        QTest::newRow("dots for a stem") << QStringLiteral("...7z") << false;
        QTest::newRow("a stem like an option") << QStringLiteral("-x.7z") << false;
        QTest::newRow("a plain stem") << QStringLiteral("a.7z") << true;
    }
    void onlyNamesWithAStemAreTaken()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        const QByteArray archive = "archive " + name.toUtf8();
        m_server->serve(kDescription, updatesXml("app", "1.0.2-86", name));
        m_server->serve(kArchives + name, archive);
        m_server->serve(kArchives + name + ".sha1", sha1Of(archive));
        LogCapture log;
        m_service->run();
        if (taken) {
            QVERIFY(finished(log));
            QCOMPARE(m_answers.size(), 1);
            QVERIFY(QFileInfo::exists(updateTemp() + "/archive/" + name));
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !m_service->job.isRunning(); }, kEventPatienceMs));
        QVERIFY(m_answers.isEmpty());
        QVERIFY(log.messages("[UPDATER]").isEmpty()); // simply no update
        QCOMPARE(m_server->requests(), QStringList({kDescription}));
        QVERIFY(!QFileInfo::exists(updateTemp() + "/archive"));
    }

    // Each download stops once it announces more than its limit: the job
    // ends with its warning line, and nothing is left to install.
    void oversizedDownloadsStop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("the description") << QStringLiteral("Updates.xml")
                                         << QStringLiteral("Отсутствует подключение к интернету");
        QTest::newRow("a checksum file") << QStringLiteral("content.7z.sha1")
                                         << QStringLiteral("Отсутствует подключение к интернету");
        QTest::newRow("an archive") << QStringLiteral("content.7z")
                                    << QStringLiteral("Архивные материалы повреждены");
    }
    void oversizedDownloadsStop()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        UpdateTerminalService::Settings &limits = m_service->settings;
        limits.maxDescriptionBytes = 4096;
        limits.maxChecksumBytes = 100;
        limits.maxArchiveBytes = 64 * 1024;
        publish();
        const QByteArray big(256 * 1024, 'x');
        if (file == "Updates.xml")
            m_server->serve(kDescription, updatesXml("app", "1.0.2-86", "content.7z") + big);
        else if (file == "content.7z.sha1")
            m_server->serve(kArchives + file, sha1Of("first archive") + big);
        else
            m_server->serve(kArchives + file, big); // its checksum is never asked for
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QVERIFY(m_answers.isEmpty());
        QCOMPARE(log.messages("[UPDATER]").size(), 1);
        QVERIFY2(log.messages("[UPDATER]").at(0).contains(message),
                 qPrintable(log.messages("[UPDATER]").at(0)));
        QVERIFY(!QFileInfo::exists(updateTemp() + "/archive/content.7z")
                || QFileInfo(updateTemp() + "/archive/content.7z").size() == 13);
        QVERIFY(!m_server->requests().contains(kArchives + "data.7z"));
        if (file == "content.7z") {
            QVERIFY(!QFileInfo::exists(updateTemp() + "/archive/content.7z"));
            QVERIFY(!m_server->requests().contains(kArchives + "content.7z.sha1"));
        }
    }

    void aMissingDescriptionEndsTheJobWithoutAFolder()
    {
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QCOMPARE(log.messages("[UPDATER]"),
                 QStringList({"[UPDATER] op=run status=error msg=\"Отсутствует подключение к "
                              "интернету\" desc=\"Проверте подкоючение к интернету\""}));
        QVERIFY(!QFileInfo::exists(updateTemp()));
        QVERIFY(m_answers.isEmpty());
    }

    // The origin a whole display run is pointed at: https only, anything
    // else is one warning and no connection at all, for the check at start
    // and for checkUpdate() alike.
    void onlyAnHttpsOriginIsAsked_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("direct"); // checkUpdate() rather than run()
        for (const bool direct : {false, true}) {
            const char *way = direct ? "checkUpdate: " : "run: ";
            QTest::addRow("%shttps on loopback", way) << QStringLiteral("https://127.0.0.1:%1") << true << direct;
            QTest::addRow("%splain http", way) << QStringLiteral("http://127.0.0.1:%1") << false << direct;
            QTest::addRow("%sanother scheme", way) << QStringLiteral("ftp://127.0.0.1:%1") << false << direct;
            QTest::addRow("%sno host", way) << QStringLiteral("https://:%1") << false << direct;
        }
    }
    void onlyAnHttpsOriginIsAsked()
    {
        QFETCH(QString, origin);
        QFETCH(bool, asked);
        QFETCH(bool, direct);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            ++connections;
            delete listener.nextPendingConnection();
        });
        const QByteArray saved = qgetenv("VX4_UPDATE_ORIGIN");
        qputenv("VX4_UPDATE_ORIGIN", origin.arg(listener.serverPort()).toUtf8());
        auto service = std::make_unique<UpdateTerminalService>(m_env.get());
        qputenv("VX4_UPDATE_ORIGIN", saved);

        LogCapture log;
        if (direct) {
            QFuture<bool> found = service->checkUpdate();
            QVERIFY(QTest::qWaitFor([&] { return found.isFinished(); }, kEventPatienceMs));
            QString failure;
            try {
                QVERIFY(!found.result());
            } catch (const AppException &e) {
                failure = e.message();
            }
            if (asked) {
                QCOMPARE(connections, 1);
            } else {
                QTest::qWait(200);
                QCOMPARE(connections, 0);
                QVERIFY2(failure.contains("not https"), qPrintable(failure));
            }
        } else {
            service->run();
            if (asked) {
                QTRY_COMPARE(connections, 1);
                QTRY_COMPARE(log.messages("[UPDATER]").size(), 1); // no TLS there
            } else {
                QTRY_COMPARE(log.messages("[UPDATER]").size(), 1);
                QVERIFY(log.messages("[UPDATER]").at(0).contains("not https"));
                QTest::qWait(200);
                QCOMPARE(connections, 0);
            }
        }
        service.reset();
        QVERIFY(!QFileInfo::exists(updateTemp() + "/archive"));
    }

    void aCertificateNotFromTheTrustedCaIsNoConnection()
    {
        makeService(m_certs->untrusted, m_certs->untrustedKey);
        publish();
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QCOMPARE(log.messages("[UPDATER]").size(), 1);
        QVERIFY(log.messages("[UPDATER]").at(0).contains("Отсутствует подключение"));
        QVERIFY(m_server->requests().isEmpty()); // no request got through the handshake
    }

    void checksumForms_data()
    {
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<bool>("accepted");
        const QByteArray hash = sha1Of("first archive");
        QTest::newRow("upper case with a name") << hash.toUpper() + "  content.7z\r\n" << true;
        QTest::newRow("leading blank lines") << "\n\n  " + hash + "\n" << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another hash") << sha1Of("other") << false;
    }
    void checksumForms()
    {
        QFETCH(QByteArray, checksum);
        QFETCH(bool, accepted);
        publish();
        m_server->serve(kArchives + "content.7z.sha1", checksum);
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        if (accepted) {
            QCOMPARE(m_answers.size(), 1);
            QVERIFY(log.messages("[UPDATER]").isEmpty());
            QVERIFY(QFileInfo::exists(updateTemp() + "/archive/data.7z"));
        } else {
            QVERIFY(m_answers.isEmpty());
            QCOMPARE(log.messages("[UPDATER]"),
                     QStringList({"[UPDATER] op=run status=error msg=\"Архивные материалы "
                                  "повреждены\" desc=\"\""}));
            // The second archive is not fetched after the first failed.
            QVERIFY(!m_server->requests().contains(kArchives + "data.7z"));
        }
    }

    void failedTransfersAreNoConnection_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("archive missing") << QStringLiteral("data.7z");
        QTest::newRow("checksum missing") << QStringLiteral("data.7z.sha1");
        QTest::newRow("archive stalls") << QStringLiteral("stall");
    }
    void failedTransfersAreNoConnection()
    {
        QFETCH(QString, broken);
        publish();
        const bool stall = broken == QLatin1String("stall");
        const QString failing = kArchives + (stall ? QStringLiteral("data.7z") : broken);
        if (stall) {
            m_server->stall(failing, "some bytes");
            // The stall is endless; this only ends the test sooner. Every
            // byte before it comes at once: the checks below tell a cut
            // before the stall from the stall.
            m_service->settings.stallTimeoutMs = 5000;
        } else {
            m_server->serve(failing, "gone", 404);
        }
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QVERIFY(m_answers.isEmpty());
        QCOMPARE(log.messages("[UPDATER]").size(), 1);
        QVERIFY(log.messages("[UPDATER]").at(0).contains("Отсутствует подключение"));
        QVERIFY(m_server->requests().contains(failing));
        QFile first(updateTemp() + "/archive/content.7z"); // the first stays whole
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("first archive"));
    }

    // Quitting during a download must not leave the job behind with a
    // destroyed service: the service aborts it and waits for it.
    void serviceGoneDuringADownloadEndsTheJob()
    {
        publish();
        m_server->stall(kArchives + "data.7z", "some bytes");
        constexpr int StallTimeoutMs = 60000;
        m_service->settings.stallTimeoutMs = StallTimeoutMs;
        m_service->run();
        QVERIFY(QTest::qWaitFor(
            [&] { return m_server->requests().contains(kArchives + "data.7z"); }, kEventPatienceMs));
        QElapsedTimer gone;
        gone.start();
        m_service.reset();
        // A job left to end by itself would last until the stall timeout.
        QVERIFY2(gone.elapsed() < StallTimeoutMs / 4, qPrintable(QString::number(gone.elapsed())));
        QVERIFY(m_answers.isEmpty());
    }

    void refusalRemovesTheDownload()
    {
        publish();
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QCOMPARE(m_answers.size(), 1);
        QVERIFY(QFileInfo::exists(updateTemp() + "/archive/content.7z"));
        m_answers.at(0)(false);
        QVERIFY(!QFileInfo::exists(updateTemp()));
        QVERIFY(m_launches.isEmpty());
        QCOMPARE(m_quits, 0);
    }

    void consentStartsTheScriptAndQuits()
    {
        publish();
        LogCapture log;
        m_service->run();
        m_service->run(); // a later first synchronisation: no second check
        QVERIFY(finished(log));
        QCOMPARE(m_answers.size(), 1);
        const QString archiveDir = updateTemp() + "/archive";
        // Exactly the verified archives with their hashes, whatever else lies
        // in the folder by now.
        QVERIFY(writeFile(archiveDir + "/evil.7z", "dropped in before the consent"));
        m_answers.at(0)(true);
        QTRY_COMPARE(m_launches.size(), 1);
        QCOMPARE(m_launches.at(0),
                 QStringList({"/bin/sh", updateTemp() + "/update.sh", "/opt/queue/bin/queue",
                              archiveDir, QString::number(QCoreApplication::applicationPid()),
                              "content.7z", QString::fromLatin1(sha1Of("first archive")),
                              "data.7z", QString::fromLatin1(sha1Of("second archive")), "--"})
                     + StartCommandLine::arguments());
        QCOMPARE(m_quits, 1);
        QFile script(updateTemp() + "/update.sh");
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY(script.readAll().startsWith("#!/bin/sh"));
        QCOMPARE(m_server->requests().count(kDescription), 1);
    }

    void aFailedStartDoesNotQuit()
    {
        publish();
        m_launchResult = false;
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QCOMPARE(m_answers.size(), 1);
        m_answers.at(0)(true);
        QTRY_COMPARE(m_launches.size(), 1);
        QCOMPARE(m_quits, 0);
        QTRY_COMPARE(m_pushes.size(), 1);
        QCOMPARE(m_pushes.at(0).type, 1);
        QCOMPARE(log.messages("[UPDATER] op=run status=error msg=").size(), 1);
    }

    void anArchiveChangedAfterTheDownloadStartsNothing()
    {
        publish();
        LogCapture log;
        m_service->run();
        QVERIFY(finished(log));
        QFile archive(updateTemp() + "/archive/data.7z");
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Append));
        archive.write("tampered");
        archive.close();
        QCOMPARE(m_answers.size(), 1);
        m_answers.at(0)(true);
        QTRY_COMPARE(m_pushes.size(), 1);
        QVERIFY(m_launches.isEmpty());
        QCOMPARE(m_quits, 0);
        QCOMPARE(m_pushes.at(0).type, 1);
        QCOMPARE(log.messages("[UPDATER]"),
                 QStringList({"[UPDATER] op=run status=error msg=\"Архивные материалы "
                              "повреждены\" desc=\"\""}));
        QVERIFY(!QFileInfo::exists(updateTemp() + "/update.sh"));
    }

    // On Windows the first step runs the script's own text, given on the
    // command line, with every parameter quoted so that no quote mark in a
    // path (a user named O'Brien) ends the string early.
    void windowsRunsTheScriptTextItself()
    {
        const QString script = QStringLiteral("param([string]$ExePath)\nWrite-Output \"%1 ok\"");
        const QString exe = QStringLiteral("C:\\Program Files\\Queue\\queue.exe");
        const QString dir = QStringLiteral("C:\\Users\\O'Brien \u2019x\\AppData\\update_temp\\archive");
        const QStringList arguments =
            UpdateTerminalService::powershellArguments(script, exe, dir, QStringLiteral("a.7z:0f"));
        QCOMPARE(arguments.mid(0, 4), QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass",
                                                   "-EncodedCommand"}));
        QCOMPARE(arguments.size(), 5);
        const QByteArray utf16 = QByteArray::fromBase64(arguments.at(4).toLatin1());
        const QString command = QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData()),
                                                   utf16.size() / 2);
        QCOMPARE(command,
                 QStringLiteral("& {\n%1\n} -ExePath 'C:\\Program Files\\Queue\\queue.exe' "
                                "-ArchivePath 'C:\\Users\\O''Brien \u2019\u2019x\\AppData\\"
                                "update_temp\\archive' -Archives 'a.7z:0f'")
                     .arg(script));

        // The real script fits a Windows command line (32,767 characters).
        QFile resource(QStringLiteral(":/updater/update.ps1"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QStringList real = UpdateTerminalService::powershellArguments(
            QString::fromUtf8(resource.readAll()), exe, dir, QStringLiteral("a.7z:") + QString(40, 'f'));
        QVERIFY(real.join(' ').size() < 32767);
    }

    void theCodeSurvivesTheFuture()
    {
        QFuture<int> failed = QtConcurrent::run([]() -> int { throw UpdaterException(-4); });
        try {
            failed.waitForFinished();
            QFAIL("no failure");
        } catch (const UpdaterException &e) {
            QCOMPARE(e.code, -4);
            QCOMPARE(e.message(), QStringLiteral("Невозможно записать файл"));
        }
        QCOMPARE(UpdaterException(7).message(), QStringLiteral("Неизвестная ошибка"));
    }
};

// The Linux update script on a temporary installation, with archives made by
// 7-Zip in the test.
class TestUpdateScript : public QObject
{
    Q_OBJECT

    QString m_sevenZip;

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // An installation with a "content" folder and an executable that leaves
    // a marker when started; the script and its archive folder beside it.
    struct Installation
    {
        QTemporaryDir root;
        QString exe() const { return root.path() + "/app/queue"; }
        QString archives() const { return root.path() + "/update_temp/archive"; }
        QString script() const { return root.path() + "/update_temp/update.sh"; }
        QString marker() const { return root.path() + "/restarted"; }
    };

    bool prepare(Installation &in)
    {
        QFile resource(QStringLiteral(":/updater/update.sh"));
        if (!resource.open(QIODevice::ReadOnly) || !writeFile(in.script(), resource.readAll()))
            return false;
        // The marker holds the arguments it was started with, one a line.
        // It appears whole (written aside, then renamed), so a test that
        // sees it never reads it half written.
        const QByteArray marker = in.marker().toUtf8();
        if (!writeFile(in.exe(), "#!/bin/sh\nprintf '%s\\n' started \"$@\" > '" + marker + ".part' && mv '"
                                     + marker + ".part' '" + marker + "'\n")
            || !QFile::setPermissions(in.exe(), QFile::permissions(in.exe()) | QFile::ExeUser))
            return false;
        return writeFile(in.root.path() + "/app/content/old.txt", "old")
            && QDir().mkpath(in.archives());
    }

    // Packs the folder `name` of `source` into the archive folder as
    // `<archive>`.
    bool pack(const Installation &in, const QString &source, const QString &name,
              const QString &archive)
    {
        QProcess sevenZip;
        sevenZip.setWorkingDirectory(source);
        sevenZip.start(m_sevenZip, {"a", in.archives() + "/" + archive, name});
        return sevenZip.waitForFinished(kEventPatienceMs) && sevenZip.exitCode() == 0;
    }

    static QString sha1OfFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(sha1Of(file.readAll()));
    }

    // Every file and folder of the installation's root with its content,
    // leaving out the update folder (the archives and the staging folder)
    // and the marker of the restart.
    static QMap<QString, QByteArray> tree(const Installation &in)
    {
        QMap<QString, QByteArray> entries;
        QDirIterator it(in.root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(in.root.path()).relativeFilePath(path);
            if (relative.startsWith("update_temp") || path == in.marker())
                continue;
            entries.insert(relative, it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path));
        }
        return entries;
    }

    // Runs the script with the given verified archives (name, hash, ...)
    // and the application's command line after "--".
    bool runScript(const Installation &in, const QStringList &verified,
                   const QStringList &commandLine = {})
    {
        QProcess script;
        script.start(QStringLiteral("/bin/sh"),
                     QStringList{in.script(), in.exe(), in.archives(), QStringLiteral("999999999")}
                         + verified + QStringList{QStringLiteral("--")} + commandLine);
        return script.waitForFinished(kEventPatienceMs) && script.exitCode() == 0
            && QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs);
    }

    // Stand-ins for the commands with which the script changes the
    // installation (mv, rm, mkdir, cp), in update_temp/bin: each call that
    // names a path in the installation's folder is a step, listed one a line
    // in update_temp/steps, and the script is killed just before or just
    // after the step that VX4_TEST_KILL names ("3 before", "3 after"). A
    // step whose line starts with VX4_TEST_FAIL fails without being done.
    static bool installStepWrappers(const Installation &in)
    {
        const QString bin = in.root.path() + "/update_temp/bin";
        if (!writeFile(bin + "/step",
                       "#!/bin/sh\n"
                       "command=/bin/${0##*/}\n"
                       "case \" $* \" in\n"
                       "*\" $VX4_TEST_WATCH\"/*) ;;\n"
                       "*) exec \"$command\" \"$@\" ;;\n"
                       "esac\n"
                       "echo \"${0##*/} $*\" >>\"$VX4_TEST_STEPS\"\n"
                       "step=0\n"
                       "while IFS= read -r line; do step=$((step + 1)); done <\"$VX4_TEST_STEPS\"\n"
                       "if [ \"$VX4_TEST_KILL\" = \"$step before\" ]; then kill -9 $PPID; exit 1; fi\n"
                       "case \"${0##*/} $*\" in \"$VX4_TEST_FAIL\"?*) [ -n \"$VX4_TEST_FAIL\" ] && exit 1 ;; esac\n"
                       "\"$command\" \"$@\"; status=$?\n"
                       "if [ \"$VX4_TEST_KILL\" = \"$step after\" ]; then kill -9 $PPID; fi\n"
                       "exit $status\n")
            || !QFile::setPermissions(bin + "/step", QFile::permissions(bin + "/step") | QFile::ExeUser))
            return false;
        for (const char *command : {"mv", "rm", "mkdir", "cp"}) {
            if (!QFile::link(bin + "/step", bin + "/" + command))
                return false;
        }
        return true;
    }

    enum class RunEnd { Finished, Killed, Failed };

    // Runs the script through the step wrappers, killed at `kill` ("" for
    // never); the steps it took are then in stepsOf(in).
    static RunEnd runSteps(const Installation &in, const QStringList &verified, const QString &kill,
                           const QString &failing = QString(), QByteArray *said = nullptr)
    {
        QFile::remove(in.root.path() + "/update_temp/steps");
        if (!writeFile(in.root.path() + "/update_temp/steps", ""))
            return RunEnd::Failed;
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", in.root.path() + "/update_temp/bin:" + env.value("PATH"));
        env.insert("VX4_TEST_WATCH", in.root.path() + "/app");
        env.insert("VX4_TEST_STEPS", in.root.path() + "/update_temp/steps");
        env.insert("VX4_TEST_KILL", kill);
        env.insert("VX4_TEST_FAIL", failing);
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("/bin/sh"),
                     QStringList{in.script(), in.exe(), in.archives(), QStringLiteral("999999999")}
                         + verified + QStringList{QStringLiteral("--")});
        if (!script.waitForFinished(kEventPatienceMs))
            return RunEnd::Failed;
        if (said)
            *said = script.readAllStandardError();
        if (script.exitStatus() == QProcess::CrashExit)
            return RunEnd::Killed;
        return script.exitCode() == 0 ? RunEnd::Finished : RunEnd::Failed;
    }

    // The steps of the last run, with the installation's root left out.
    static QStringList stepsOf(const Installation &in)
    {
        return QString::fromUtf8(readFile(in.root.path() + "/update_temp/steps"))
            .replace(in.root.path() + "/", QString())
            .split('\n', Qt::SkipEmptyParts);
    }

    // What differs between two trees, one entry a line.
    static QString differences(const QMap<QString, QByteArray> &actual,
                               const QMap<QString, QByteArray> &expected)
    {
        QStringList lines;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!actual.contains(it.key()))
                lines << "missing " + it.key();
            else if (actual.value(it.key()) != it.value())
                lines << "changed " + it.key() + ": " + QString::fromUtf8(actual.value(it.key()).left(40));
        }
        for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
            if (!expected.contains(it.key()))
                lines << "extra " + it.key();
        }
        return lines.join("; ");
    }

    // The new version of the kill table: a new executable that says it is
    // the new one when started, and a new "content" folder.
    QByteArray newExecutable(const Installation &in) const
    {
        const QByteArray marker = in.marker().toUtf8();
        return "#!/bin/sh\necho new > '" + marker + ".part' && mv '" + marker + ".part' '" + marker + "'\n";
    }
    bool packNewVersion(const Installation &in, QTemporaryDir &source)
    {
        const QString exe = source.path() + "/queue";
        return writeFile(source.path() + "/content/new.txt", "new") && writeFile(exe, newExecutable(in))
            && QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeUser)
            && pack(in, source.path(), "content", "content.7z") && pack(in, source.path(), "queue", "content.7z");
    }

private slots:
    void initTestCase()
    {
        m_sevenZip = QStandardPaths::findExecutable(QStringLiteral("7za"), {"/usr/bin"});
        if (m_sevenZip.isEmpty())
            QSKIP("7za (p7zip-full) is not installed");
    }

    void archivesReplaceTheirFoldersAndTheAppStartsAgain()
    {
        Installation in;
        QVERIFY(prepare(in));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        QVERIFY(writeFile(source.path() + "/evil/payload.txt", "evil"));
        QVERIFY(pack(in, source.path(), "content", "content.7z"));
        // Dropped in beside the verified archive: never installed.
        QVERIFY(pack(in, source.path(), "evil", "evil.7z"));
        QVERIFY(writeFile(in.archives() + "/notes.txt", "not an archive"));

        // The command line as given, Qt's own options and blanks included.
        const QStringList commandLine = {"-platform", "eglfs", "--host", "a b", "--", "-x"};
        QVERIFY(runScript(in, {"content.7z", sha1OfFile(in.archives() + "/content.7z")}, commandLine));
        QCOMPARE(readFile(in.marker()), (QStringList{"started"} + commandLine).join('\n').toUtf8() + '\n');
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(in.root.path() + "/app/content/old.txt"));
        QVERIFY(!QFileInfo::exists(in.root.path() + "/app/evil"));
        QVERIFY(!QFileInfo::exists(in.root.path() + "/app/notes.txt"));
    }

    // An archive named without a stem would replace the installation folder
    // itself ("$exe_dir/"), one starting with a dash reads as an option:
    // only a name with a stem is installed, and whatever the name, nothing
    // outside the update folder changes but the archive's own folder.
    void onlyNamesWithAStemAreInstalled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        QTest::newRow("no stem") << QStringLiteral(".7z") << false;
        QTest::newRow("dots for a stem") << QStringLiteral("...7z") << false;
        QTest::newRow("a stem like an option") << QStringLiteral("-x.7z") << false;
        QTest::newRow("a plain stem") << QStringLiteral("a.7z") << true;
    }
    void onlyNamesWithAStemAreInstalled()
    {
        QFETCH(QString, name);
        QFETCH(bool, installed);
        Installation in;
        QVERIFY(prepare(in));
        QVERIFY(writeFile(in.root.path() + "/beside.txt", "beside the installation"));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/a/new.txt", "new"));
        QVERIFY(pack(in, source.path(), "a", "packed.7z"));
        QVERIFY(QFile::rename(in.archives() + "/packed.7z", in.archives() + "/" + name));
        const QMap<QString, QByteArray> before = tree(in);

        QVERIFY(runScript(in, {name, sha1OfFile(in.archives() + "/" + name)}));
        QMap<QString, QByteArray> expected = before;
        if (installed) {
            expected.insert("app/a", "<dir>");
            expected.insert("app/a/new.txt", "new");
        }
        QCOMPARE(tree(in), expected);
        QVERIFY(!QFileInfo::exists(in.root.path() + "/update_temp/staging"));
    }

    // Nothing is installed that does not match its hash, nor when no
    // archive is named at all; the application starts again either way.
    void whatIsNotVerifiedChangesNothingAndStillRestarts_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("hash");
        QTest::newRow("a broken archive") << "this is not 7-Zip" << "";
        QTest::newRow("an archive changed after the check") << "" << QString(40, QLatin1Char('0'));
        QTest::newRow("no archive named") << "" << "-";
        QTest::newRow("a name that leaves the folder") << "" << "../content.7z";
    }
    void whatIsNotVerifiedChangesNothingAndStillRestarts()
    {
        QFETCH(QString, content);
        QFETCH(QString, hash);
        Installation in;
        QVERIFY(prepare(in));
        const QString archive = in.archives() + "/content.7z";
        if (content.isEmpty()) {
            QTemporaryDir source;
            QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
            QVERIFY(pack(in, source.path(), "content", "content.7z"));
        } else {
            QVERIFY(writeFile(archive, content.toUtf8()));
        }
        QStringList verified = {"content.7z", hash.isEmpty() ? sha1OfFile(archive) : hash};
        if (hash == "-")
            verified.clear();
        else if (hash.startsWith(".."))
            verified = {hash, sha1OfFile(archive)};
        QVERIFY(runScript(in, verified));
        QCOMPARE(readFile(in.root.path() + "/app/content/old.txt"), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(in.root.path() + "/app/content/new.txt"));
    }

    // The old application's quit may take longer than ten seconds: the
    // script waits for it to end, however long, and installs and starts the
    // application only then, also past its own wait (made short here), so
    // the site is never left without a display. One that has ended but that
    // its parent has not reaped counts as ended. A late old application
    // ends only once the script said it is late ("go"), whatever the
    // machine's speed.
    void theOldApplicationIsWaitedForToItsEnd_data()
    {
        // A shell command that writes the old application's pid into "pid"
        // and "ended" just before that ends.
        QTest::addColumn<QString>("oldProcess");
        QTest::addColumn<QString>("waitSteps"); // empty: the script's own
        QTest::addColumn<bool>("late");         // it outlives the script's wait
        const QString untilGo = QStringLiteral("while [ ! -e go ]; do sleep 0.1; done; : > ended");
        QTest::newRow("it ends after 15 s: installed once it ended")
            << "echo $$ > pid; sleep 15 && : > ended" << QString() << false;
        QTest::newRow("it ends after the shortened wait: installed and started then")
            << "echo $$ > pid; " + untilGo << "2" << true;
        QTest::newRow("it ends and nobody reaps it: installed and started")
            << "(" + untilGo + ") & echo $! > pid; exec sleep 120" << "2" << true;
    }
    void theOldApplicationIsWaitedForToItsEnd()
    {
        QFETCH(QString, oldProcess);
        QFETCH(QString, waitSteps);
        QFETCH(bool, late);
        Installation in;
        QVERIFY(prepare(in));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        QVERIFY(pack(in, source.path(), "content", "content.7z"));

        // Detached, so that its end is seen at once (nobody here reaps it).
        qint64 shell = 0;
        QVERIFY(QProcess::startDetached(QStringLiteral("/bin/sh"), {"-c", oldProcess}, in.root.path(), &shell));
        auto stopShell = qScopeGuard([&] { ::kill(pid_t(shell), SIGKILL); });
        const QString pidFile = in.root.path() + "/pid";
        QVERIFY(QTest::qWaitFor([&] { return readFile(pidFile).endsWith('\n'); }, kEventPatienceMs));
        const QString pid = QString::fromLatin1(readFile(pidFile).trimmed());

        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VX4_UPDATE_WAIT_STEPS"));
        if (!waitSteps.isEmpty())
            environment.insert(QStringLiteral("VX4_UPDATE_WAIT_STEPS"), waitSteps);
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("/bin/sh"),
                     {in.script(), in.exe(), in.archives(), pid, "content.7z",
                      sha1OfFile(in.archives() + "/content.7z"), "--"});
        QByteArray said;
        if (late) {
            QVERIFY(QTest::qWaitFor([&] {
                said += script.readAllStandardError();
                return said.contains("still running");
            }, kEventPatienceMs));
            QVERIFY(!QFileInfo::exists(in.marker()));
            QVERIFY(writeFile(in.root.path() + "/go", ""));
        }
        QVERIFY2(script.waitForFinished(kEventPatienceMs), "the script is still waiting");
        QCOMPARE(script.exitCode(), 0);
        said += script.readAllStandardError();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));
        // Installed and started only after the old one ended.
        QVERIFY(QFileInfo::exists(in.root.path() + "/ended"));
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));
        QCOMPARE(said.contains("still running"), late);
    }

    // Runs `commands` as root of a user, mount and process namespace of its
    // own (so with a file system it mounts and pids it chooses), in the
    // installation's root; its output, or a skip when this machine allows
    // no such namespace.
    static bool inNamespace(const Installation &in, const QString &commands, QByteArray *output)
    {
        QProcess shell;
        shell.setWorkingDirectory(in.root.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("unshare"),
                    {"--user", "--map-root-user", "--mount", "--pid", "--fork", "--mount-proc",
                     "/bin/sh", "-c", commands, "sh", in.script(), in.exe(), in.archives()});
        const bool ended = shell.waitForFinished(kEventPatienceMs);
        *output = shell.readAll();
        return ended && shell.exitStatus() == QProcess::NormalExit;
    }

    static bool namespacesAllowed()
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--mount", "--pid",
                                                "--fork", "--mount-proc", "/bin/true"});
        return probe.waitForFinished(kEventPatienceMs) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0;
    }

    // The old application ended and another process took its pid while the
    // script waited: that one is not waited for (it never ends here), the
    // update is installed and the application started.
    void aProcessOnTheOldPidIsNotWaitedFor()
    {
        if (!namespacesAllowed())
            QSKIP("no user namespaces here: no pid can be handed on at will");
        Installation in;
        QVERIFY(prepare(in));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        QVERIFY(pack(in, source.path(), "content", "content.7z"));
        const QString hash = sha1OfFile(in.archives() + "/content.7z");
        // The script says at once that it waits (no steps), so it has read
        // the old one's identity before that ends; held meanwhile, it looks
        // again only once the impostor runs on the very pid the old one had.
        const QString commands = QStringLiteral(
            "sleep 600 & old=$!\n"
            "VX4_UPDATE_WAIT_STEPS=0 sh \"$1\" \"$2\" \"$3\" $old content.7z %1 -- 2>said &\n"
            "script=$!\n"
            "until grep -q 'still running' said 2>/dev/null; do sleep 0.1; done\n"
            "kill -STOP $script; kill $old; wait $old\n"
            "echo $((old - 1)) > /proc/sys/kernel/ns_last_pid\n"
            "sleep 600 & impostor=$!\n"
            "echo \"impostor on the old pid: $([ $impostor = $old ] && echo yes)\"\n"
            "kill -CONT $script\n"
            "wait $script; echo \"script ended: $?\"\n"
            "until [ -e restarted ]; do sleep 0.1; done\n"
            "kill $impostor\n").arg(hash);
        QByteArray output;
        QVERIFY2(inNamespace(in, commands, &output), output.constData());
        QVERIFY2(output.contains("impostor on the old pid: yes"), output.constData());
        QVERIFY2(output.contains("script ended: 0"), output.constData());
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));
    }

    // A run ended (power cut, kill) while it deletes what a finished swap
    // set aside: the next run leaves the new version in place, even with
    // the old one half deleted beside it. (The wrapper stands in for `rm`:
    // it deletes part of a folder the swap set aside, then ends the script.)
    void aRunEndedWhileItCleansUpKeepsTheNewVersion()
    {
        Installation in;
        QVERIFY(prepare(in));
        QVERIFY(writeFile(in.root.path() + "/app/content/old2.txt", "old"));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        QVERIFY(writeFile(source.path() + "/other/other.txt", "other"));
        QVERIFY(pack(in, source.path(), "content", "content.7z"));
        QTemporaryDir bin;
        QVERIFY(writeFile(bin.path() + "/rm",
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do\n"
                          "  case $a in */.update-outgoing|*/.update-trash)\n"
                          "    if [ -n \"$(ls -A \"$a/content\" 2>/dev/null)\" ]; then\n"
                          "      /bin/rm -f \"$a/content/old.txt\"; kill -9 $PPID; exit 1\n"
                          "    fi ;;\n"
                          "  esac\n"
                          "done\n"
                          "exec /bin/rm \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin.path() + "/rm", QFile::permissions(bin.path() + "/rm") | QFile::ExeUser));
        QProcess cut;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path() + ":" + env.value(QStringLiteral("PATH")));
        cut.setProcessEnvironment(env);
        cut.start(QStringLiteral("/bin/sh"),
                  {in.script(), in.exe(), in.archives(), QStringLiteral("999999999"), "content.7z",
                   sha1OfFile(in.archives() + "/content.7z"), "--"});
        QVERIFY(cut.waitForFinished(kEventPatienceMs));
        QVERIFY2(cut.exitStatus() == QProcess::CrashExit, "the wrapper never ended the script in its clean-up");
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));

        // The next update, of another folder, starts the new version whole.
        QVERIFY(QDir(in.archives()).removeRecursively() && QDir().mkpath(in.archives()));
        QVERIFY(pack(in, source.path(), "other", "other.7z"));
        QVERIFY(runScript(in, {"other.7z", sha1OfFile(in.archives() + "/other.7z")}));
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(in.root.path() + "/app/content/old2.txt"));
        QCOMPARE(readFile(in.root.path() + "/app/other/other.txt"), QByteArray("other"));
    }

    // The installation's folder is a full file system: too small for the
    // new files (the new executable is the largest), or with one inode left,
    // which the folder for the old entries takes, so that the empty list of
    // the new entries cannot be created. Nothing of the old installation is
    // lost, and the application started is the old one, whole.
    void aFullInstallationFolderStartsTheOldOneWhole_data()
    {
        QTest::addColumn<QString>("mountOptions");
        QTest::addColumn<QString>("fill"); // shell commands that may add app/.filler* files
        QTest::newRow("1 MiB, too small for the new files") << QStringLiteral("size=1m") << QString();
        QTest::newRow("one inode left")
            << QStringLiteral("size=1m,nr_inodes=64")
            << QStringLiteral("i=0; while touch app/.filler$i 2>/dev/null; do i=$((i + 1)); done\n"
                              "rm -f app/.filler0\n");
    }
    void aFullInstallationFolderStartsTheOldOneWhole()
    {
        QFETCH(QString, mountOptions);
        QFETCH(QString, fill);
        if (!namespacesAllowed())
            QSKIP("no user namespaces here: no small file system can be mounted");
        Installation in;
        QVERIFY(prepare(in));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        // A new executable of 2 MiB: a script that says it is the new one.
        QVERIFY(writeFile(source.path() + "/queue",
                          "#!/bin/sh\necho new > '" + in.marker().toUtf8() + "'\n#"
                              + QByteArray(2 << 20, 'x') + "\n"));
        QVERIFY(pack(in, source.path(), "queue", "full.7z"));
        QVERIFY(pack(in, source.path(), "content", "full.7z"));
        const QMap<QString, QByteArray> before = tree(in);
        // The old installation is copied onto the file system mounted over
        // its folder; what it holds once the application was started (or
        // 60 s passed) is copied out, fillers left out.
        const QString commands =
            QStringLiteral("cp -a app app-image && mount -t tmpfs -o %1 tmpfs app && cp -a app-image/. app/"
                           " && rm -rf app-image || exit 1\n")
                .arg(mountOptions)
            + fill
            + QStringLiteral("sh \"$1\" \"$2\" \"$3\" 999999999 full.7z %1 --; echo \"script ended: $?\"\n"
                             "for t in $(seq 600); do [ -e restarted ] && break; sleep 0.1; done\n"
                             "rm -f app/.filler*; cp -a app app-after\n")
                  .arg(sha1OfFile(in.archives() + "/full.7z"));
        QByteArray output;
        QVERIFY2(inNamespace(in, commands, &output), output.constData());
        QVERIFY2(output.contains("script ended: 0"), output.constData());
        QVERIFY2(output.contains("do not fit"), output.constData());
        QVERIFY2(readFile(in.marker()) == "started\n", output.constData());
        QVERIFY(QDir(in.root.path() + "/app").removeRecursively());
        QVERIFY(QDir().rename(in.root.path() + "/app-after", in.root.path() + "/app"));
        QCOMPARE(tree(in), before);
    }

    // The script killed just before or just after each of its steps that
    // change the installation (a power cut, a kill), then the next run
    // killed before each step of its put-back, then a run whose download is
    // damaged: the old version whole and started every time (the new one
    // once the cut run's swap had closed). Rows are made from a run that is
    // not cut, one before and one after each of its steps.
    void aRunCutAnywhereIsPutBackByTheNextRuns_data()
    {
        QTest::addColumn<QString>("cutAt");
        Installation in;
        QVERIFY(prepare(in) && installStepWrappers(in));
        QTemporaryDir source;
        QVERIFY(packNewVersion(in, source));
        QVERIFY(runSteps(in, {"content.7z", sha1OfFile(in.archives() + "/content.7z")}, QString())
                == RunEnd::Finished);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));
        const QStringList steps = stepsOf(in);
        QVERIFY2(steps.size() >= 8, qPrintable(steps.join('\n')));
        for (int step = 1; step <= steps.size(); ++step) {
            for (const char *when : {"before", "after"}) {
                QTest::addRow("killed %s step %d: %s", when, step, qPrintable(steps.at(step - 1)))
                    << QStringLiteral("%1 %2").arg(step).arg(QLatin1String(when));
            }
        }
    }
    void aRunCutAnywhereIsPutBackByTheNextRuns()
    {
        QFETCH(QString, cutAt);
        Installation in;
        QVERIFY(prepare(in) && installStepWrappers(in));
        const QMap<QString, QByteArray> oldVersion = tree(in);
        QMap<QString, QByteArray> newVersion = oldVersion;
        newVersion.remove("app/content/old.txt");
        newVersion.insert("app/content/new.txt", "new");
        newVersion.insert("app/queue", newExecutable(in));
        QTemporaryDir source;
        QVERIFY(packNewVersion(in, source));
        const QString archive = in.archives() + "/content.7z";
        QVERIFY(runSteps(in, {"content.7z", sha1OfFile(archive)}, cutAt) == RunEnd::Killed);
        const QStringList cutSteps = stepsOf(in);

        // A swap cut short leaves the old entries aside; before it began or
        // once it closed, the installation is whole as it is.
        const QString app = in.root.path() + "/app";
        const bool cutInSwap = QFileInfo::exists(app + "/.update-outgoing");
        const bool newInPlace = !cutInSwap && QFileInfo::exists(app + "/content/new.txt");
        const QMap<QString, QByteArray> expected = newInPlace ? newVersion : oldVersion;
        const QByteArray expectedStart = newInPlace ? "new\n" : "started\n";

        // The damaged download: an archive cut short, with its own hash, so
        // the run gets as far as extracting it.
        QFile good(archive);
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray damaged = good.read(good.size() / 2);
        good.close();
        QVERIFY(writeFile(archive, damaged));
        const QStringList damagedVerified = {"content.7z", QString::fromLatin1(sha1Of(damaged))};
        const QString cut = in.root.path() + "/update_temp/cut";
        QVERIFY(QProcess::execute("cp", {"-a", app, cut}) == 0);

        // 0: no second cut (a swap that was not cut short leaves nothing to
        // put back).
        for (int secondCut = cutInSwap ? 1 : 0;; ++secondCut) {
            QVERIFY(QDir(app).removeRecursively());
            QVERIFY(QProcess::execute("cp", {"-a", cut, app}) == 0);
            QString story = "cut " + cutSteps.value(cutSteps.size() - 1);
            // The last start's marker goes first: a wait below must see the
            // start of this very run, or a late one writes over the next.
            QFile::remove(in.marker());
            RunEnd second = RunEnd::Finished;
            if (secondCut > 0) {
                second = runSteps(in, damagedVerified, QStringLiteral("%1 before").arg(secondCut));
                QVERIFY(second != RunEnd::Failed);
                const QStringList steps = stepsOf(in);
                if (second == RunEnd::Killed)
                    story += "; then cut before " + steps.value(steps.size() - 1);
                else
                    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));
            }
            QFile::remove(in.marker());
            QVERIFY2(runSteps(in, damagedVerified, QString()) == RunEnd::Finished, qPrintable(story));
            QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs),
                     qPrintable(story + ": nothing was started"));
            const QMap<QString, QByteArray> now = tree(in);
            QVERIFY2(now == expected, qPrintable(story + ": " + differences(now, expected)));
            QVERIFY2(readFile(in.marker()) == expectedStart,
                     qPrintable(story + ": started " + readFile(in.marker())));
            if (second != RunEnd::Killed)
                break;
        }
    }

    // An old entry that cannot be moved back stays aside (it is not deleted
    // with the folder that held it) and nothing is installed over it; the
    // next run puts it back, and the old version is whole again.
    void anEntryThatCannotBePutBackWaitsForTheNextRun()
    {
        Installation in;
        QVERIFY(prepare(in) && installStepWrappers(in));
        const QMap<QString, QByteArray> oldVersion = tree(in);
        QTemporaryDir source;
        QVERIFY(packNewVersion(in, source));
        const QString archive = in.archives() + "/content.7z";
        // Cut once both old entries are aside and the new content is in.
        QVERIFY(runSteps(in, {"content.7z", sha1OfFile(archive)}, "7 before") == RunEnd::Killed);
        const QString app = in.root.path() + "/app";
        QVERIFY(QFileInfo::exists(app + "/.update-outgoing/content/old.txt"));
        QVERIFY(writeFile(archive, "damaged"));
        const QStringList damaged = {"content.7z", QString::fromLatin1(sha1Of("damaged"))};

        QByteArray said;
        QVERIFY(runSteps(in, damaged, QString(), "mv -- " + app + "/.update-outgoing/content ", &said)
                == RunEnd::Finished);
        QVERIFY2(said.contains("could not put back content"), said.constData());
        QCOMPARE(readFile(app + "/.update-outgoing/content/old.txt"), QByteArray("old"));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));

        QFile::remove(in.marker());
        QVERIFY(runSteps(in, damaged, QString()) == RunEnd::Finished);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));
        const QMap<QString, QByteArray> now = tree(in);
        QVERIFY2(now == oldVersion, qPrintable(differences(now, oldVersion)));
        QCOMPARE(readFile(in.marker()), QByteArray("started\n"));
    }

    // The old application's identity is a quantity fixed for its life: one
    // whose resident size grows while the script waits (as the display's
    // does), or that renames itself with a line break in its name, is still
    // waited for. The script's sleeps between looks are counted (a stand-in
    // for `sleep`), so the test knows it looked again after the change,
    // whatever the machine's speed.
    void anOldApplicationThatChangesIsStillWaitedFor_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("renames");
        QTest::newRow("its resident size grows")
            << QByteArray("held=$(head -c 33554432 /dev/zero | tr '\\0' x)") << false;
        QTest::newRow("it renames itself with a line break")
            << QByteArray("printf 'a\\nb) c d' > /proc/$$/comm") << true;
    }

    void anOldApplicationThatChangesIsStillWaitedFor()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, renames);
        Installation in;
        QVERIFY(prepare(in));
        QTemporaryDir source;
        QVERIFY(writeFile(source.path() + "/content/new.txt", "new"));
        QVERIFY(pack(in, source.path(), "content", "content.7z"));
        const QString bin = in.root.path() + "/update_temp/bin";
        const QString looks = in.root.path() + "/update_temp/looks";
        QVERIFY(writeFile(bin + "/sleep", "#!/bin/sh\necho >>'" + looks.toUtf8() + "'\nexec /bin/sleep \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/sleep", QFile::permissions(bin + "/sleep") | QFile::ExeUser));
        const auto looksTaken = [&] { return readFile(looks).count('\n'); };

        // Changes once told, then runs until told to end.
        qint64 old = 0;
        QVERIFY(QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {"-c", "while [ ! -e grow ]; do sleep 0.1; done\n" + QString::fromUtf8(change)
                       + "\n: > grown\n"
                         "while [ ! -e go ]; do sleep 0.1; done\n"
                         ": > ended\n"},
            in.root.path(), &old));
        auto stopOld = qScopeGuard([&] { ::kill(pid_t(old), SIGKILL); });
        const auto residentSize = [&] {
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(old));
            return stat.mid(stat.lastIndexOf(") ") + 2).split(' ').value(21); // the 24th field
        };

        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VX4_UPDATE_WAIT_STEPS"));
        env.insert("PATH", bin + ":" + env.value("PATH"));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("/bin/sh"),
                     {in.script(), in.exe(), in.archives(), QString::number(old), "content.7z",
                      sha1OfFile(in.archives() + "/content.7z"), "--"});
        QVERIFY(QTest::qWaitFor([&] { return looksTaken() >= 1 || script.state() == QProcess::NotRunning; },
                                kEventPatienceMs));
        const QByteArray sizeBefore = residentSize();
        QVERIFY(writeFile(in.root.path() + "/grow", ""));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.root.path() + "/grown"); }, kEventPatienceMs));
        const QByteArray sizeAfter = residentSize();
        if (renames) // the row's premise
            QVERIFY(readFile(QStringLiteral("/proc/%1/stat").arg(old)).contains('\n'));
        else
            QVERIFY2(sizeAfter != sizeBefore, sizeBefore.constData());
        // Two more sleeps begun: the script has looked at least once since.
        const int taken = looksTaken();
        QVERIFY(QTest::qWaitFor([&] { return looksTaken() >= taken + 2 || script.state() == QProcess::NotRunning; },
                                kEventPatienceMs));
        QVERIFY2(script.state() == QProcess::Running && !QFileInfo::exists(in.marker())
                     && !QFileInfo::exists(in.root.path() + "/app/content/new.txt"),
                 "the script took the old application for ended once it changed");

        QVERIFY(writeFile(in.root.path() + "/go", ""));
        QVERIFY2(script.waitForFinished(kEventPatienceMs), "the script is still waiting");
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(in.marker()); }, kEventPatienceMs));
        QVERIFY(QFileInfo::exists(in.root.path() + "/ended"));
        QCOMPARE(readFile(in.root.path() + "/app/content/new.txt"), QByteArray("new"));
    }
};

VX4_REGISTER_TEST(TestUpdateTerminalService)
VX4_REGISTER_TEST(TestUpdateScript)
#include "tst_updateterminalservice.moc"
