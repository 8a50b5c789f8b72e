#include "appcore/appenv.h"
#include "fakeserver.h"
#include "logcapture.h"
#include "patience.h"
#include "pushrecorder.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/crashdump/crashdumpwriter.h"
#include "services/vxapi/vxapi.h"
#include "shared/datapaths.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

namespace {
bool writeCrashFile(const QString &name, const QByteArray &bytes, qint64 secondsAgo = 0)
{
    QFile file(dataDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.flush(); // a later flush would set the time again
    return file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                            QFileDevice::FileModificationTime);
}

bool crashFileExists(const QString &name)
{
    return QFileInfo::exists(dataDir() + QLatin1Char('/') + name);
}
}

// Crash reports on a private data folder, sent to the loopback stand-in of
// the server.
class TestCrashDumpService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_data;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<VXAPI> m_api;
    std::unique_ptr<AppEnv> m_env;
    PushRecorder m_pushes; // outlives the services it watches
    std::unique_ptr<CrashDumpService> m_service;
    // The questions asked and their callbacks.
    QStringList m_questions;
    QList<std::function<void(bool)>> m_answers;

    void recordPushes()
    {
        m_pushes.clear();
        m_pushes.watch(m_service.get());
    }

    QStringList crashFiles() const
    {
        QStringList names;
        for (const QFileInfo &file : CrashDumpService::crashFiles())
            names << file.fileName();
        return names;
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        m_server = std::make_unique<FakeServer>();
        m_server->installAsProxy();
        m_api = std::make_unique<VXAPI>();
        m_api->setUseHttps(false);
        m_api->setHost(QStringLiteral("vx.test"));
        const APIFuture token =
            m_api->requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QTRY_VERIFY(token.isFinished());
        m_env = std::make_unique<AppEnv>();
        m_service = std::make_unique<CrashDumpService>(m_env.get(), m_api.get());
        m_questions.clear();
        m_answers.clear();
        connect(m_service.get(), &IService::request, this,
                [this](QString title, QString message, std::function<void(bool)> callback) {
                    m_questions << title + QLatin1Char('|') + message;
                    m_answers << callback;
                });
        recordPushes();
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(30000);
        m_service.reset();
        m_env.reset();
        m_api.reset();
        m_server.reset();
        m_data.reset();
        CrashDumpWriter::fullDumpEnabled = false;
    }

    void aCrashLeavesOnePrivateReportAndDiesBySignal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("segmentation fault") << QStringList() << int(SIGSEGV);
        QTest::newRow("abort") << QStringList({"--abort"}) << int(SIGABRT);
        QTest::newRow("stack overflow on a pool thread") << QStringList({"--pool-overflow"}) << int(SIGSEGV);
        QTest::newRow("stack overflow on a thread of its own")
            << QStringList({"--thread-overflow"}) << int(SIGSEGV);
    }
    void aCrashLeavesOnePrivateReportAndDiesBySignal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, signalNumber);
        QProcess probe;
        probe.setWorkingDirectory(m_data->path());
        probe.start(QStringLiteral(CRASHDUMP_PROBE), arguments);
        QVERIFY(probe.waitForFinished(kEventPatienceMs));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QCOMPARE(probe.exitCode(), signalNumber);

        const QString folder = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
        const QFileInfoList dumps =
            QDir(folder).entryInfoList({QStringLiteral("crash-*.dmp")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^crash-\\d{4}-\\d{8}\\.dmp$"))
                    .match(dumps.at(0).fileName())
                    .hasMatch());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(dumps.at(0).absoluteFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QFile report(dumps.at(0).absoluteFilePath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        QVERIFY2(text.startsWith("signal=" + QByteArray::number(signalNumber) + "\npid="),
                 text.constData());
        QVERIFY(text.contains("backtrace:\n"));
        // Written by the thread that crashed.
        const QRegularExpressionMatch ids =
            QRegularExpression(QStringLiteral("pid=(\\d+)\nthread=(\\d+)\n")).match(QString::fromLatin1(text));
        QVERIFY(ids.hasMatch());
        QCOMPARE(ids.captured(1) != ids.captured(2), arguments.value(0).endsWith(QLatin1String("-overflow")));
        // Named after the local time of the crash, this minute or the last.
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList names = {
            now.toString(QStringLiteral("'crash-'hhmm-ddMMyyyy'.dmp'")),
            now.addSecs(-60).toString(QStringLiteral("'crash-'hhmm-ddMMyyyy'.dmp'"))};
        QVERIFY2(names.contains(dumps.at(0).fileName()), qPrintable(dumps.at(0).fileName()));
    }

    void onlyCrashReportsAreListedNewestFirst()
    {
        QVERIFY(writeCrashFile("crash-0101-01012026.dmp", "old", 300));
        QVERIFY(writeCrashFile("crash-0102-01012026.zip", "newer", 100));
        QVERIFY(writeCrashFile("crash-0103-01012026.dmp", "newest", 10));
        for (const char *other : {"crash.dmp", "point.db", "logs.db", "kkt-logs.zip", "CRASH-1.DMP",
                                  "crash-1.txt"})
            QVERIFY(writeCrashFile(other, "x"));
        QVERIFY(QDir(dataDir()).mkpath(QStringLiteral("crash-dir.dmp")));
        QCOMPARE(crashFiles(), QStringList({"crash-0103-01012026.dmp", "crash-0102-01012026.zip",
                                            "crash-0101-01012026.dmp"}));
    }

    void noReportNoQuestion()
    {
        QVERIFY(writeCrashFile("crash.dmp", "x"));
        m_service->run();
        QVERIFY(m_questions.isEmpty());
    }

    void noDeletesEveryReportAndAsksOncePerStart()
    {
        QVERIFY(writeCrashFile("crash-1.dmp", "a"));
        QVERIFY(writeCrashFile("crash-2.zip", "b"));
        QVERIFY(writeCrashFile("point.db", "keep"));
        m_service->run();
        m_service->run(); // every first synchronisation runs the core again
        QCOMPARE(m_questions, QStringList({"Программа неожиданно завершилась|Отправить информацию "
                                           "о сбое?"}));
        m_answers.at(0)(false);
        QVERIFY(crashFiles().isEmpty());
        QVERIFY(crashFileExists("point.db"));
        QThreadPool::globalInstance()->waitForDone(kEventPatienceMs);
        QVERIFY(m_server->uploads().isEmpty());
    }

    void yesSendsAOneEntryArchiveAndDeletesBoth()
    {
        QVERIFY(writeCrashFile("crash-1200-01012026.dmp", "report text"));
        m_service->run();
        QCOMPARE(m_answers.size(), 1);
        m_answers.at(0)(true);
        QTRY_COMPARE(m_pushes.size(), 1);

        QCOMPARE(m_server->uploads().size(), 1);
        const FakeRequest upload = m_server->uploads().at(0);
        QCOMPARE(upload.path, QStringLiteral("/terminal/v1/uploads/dump"));
        const QList<FakeRequest::Part> parts = upload.multipart();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.at(0).name, QByteArray("file"));
        QCOMPARE(parts.at(0).fileName, QByteArray("crash-1200-01012026.zip"));
        QVERIFY(parts.at(0).data.startsWith("PK\x03\x04"));
        QVERIFY(parts.at(0).data.contains("crash-1200-01012026.dmp"));
        QCOMPARE(m_pushes.at(0).type, 0);
        QCOMPARE(m_pushes.at(0).text, QStringLiteral("Лог падения отправлен"));
        QCOMPARE(m_pushes.at(0).force, false);
        QVERIFY(crashFiles().isEmpty());
    }

    // A report with its archive from an earlier attempt: the archive goes
    // as it is, once, and both files go after it.
    void anExistingArchiveIsSentOnceForThePair()
    {
        QVERIFY(writeCrashFile("crash-0900-01012026.dmp", "report", 20));
        QVERIFY(writeCrashFile("crash-0900-01012026.zip", "made earlier", 10));
        QVERIFY(writeCrashFile("crash-0800-01012026.zip", "lone archive", 30));
        m_service->run();
        m_answers.at(0)(true);
        QTRY_COMPARE(m_pushes.size(), 2);
        QThreadPool::globalInstance()->waitForDone(kEventPatienceMs);

        QCOMPARE(m_server->uploads().size(), 2);
        QStringList sent;
        for (const FakeRequest &upload : m_server->uploads()) {
            const FakeRequest::Part part = upload.multipart().value(0);
            sent << QString::fromUtf8(part.fileName + '=' + part.data);
        }
        sent.sort();
        QCOMPARE(sent, QStringList({"crash-0800-01012026.zip=lone archive",
                                    "crash-0900-01012026.zip=made earlier"}));
        QVERIFY(crashFiles().isEmpty());
    }

    void aFailedUploadKeepsTheFilesForTheNextStart()
    {
        m_server->route("POST", QStringLiteral("/terminal/v1/uploads/*"),
                        [](const FakeRequest &) { return FakeResponse::json({}, 500); });
        QVERIFY(writeCrashFile("crash-1300-01012026.dmp", "report"));
        LogCapture log;
        m_service->run();
        m_answers.at(0)(true);
        QTRY_COMPARE(m_pushes.size(), 1);

        QCOMPARE(m_pushes.at(0).type, 1);
        QVERIFY(!m_pushes.at(0).text.isEmpty());
        const QStringList lines = log.messages(QStringLiteral("[CRASHDUMP]"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith("[CRASHDUMP] op=sendDump status=error msg=\""),
                 qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).contains("\" desc=\""));
        QStringList left = crashFiles();
        left.sort();
        QCOMPARE(left, QStringList({"crash-1300-01012026.dmp", "crash-1300-01012026.zip"}));
    }

    void theFullDumpFlagFollowsTheTerminalConfiguration()
    {
        QVERIFY(!CrashDumpWriter::fullDumpEnabled);
        TermianlConfig config;
        config.is_full_dump = true;
        m_env->terminalConfig.set(config);
        QTRY_VERIFY(CrashDumpWriter::fullDumpEnabled);
        config.is_full_dump = false;
        m_env->terminalConfig.set(config);
        QTRY_VERIFY(!CrashDumpWriter::fullDumpEnabled);
    }
};

VX4_REGISTER_TEST(TestCrashDumpService)
#include "tst_crashdumpservice.moc"
