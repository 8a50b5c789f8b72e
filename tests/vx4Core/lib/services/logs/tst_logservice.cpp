#include "appcore/appservices.h"
#include "appcore/configs/logconfig.h"
#include "fakeserver.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "logcapture.h"
#include "logrows.h"
#include "patience.h"
#include "services/logs/logservice.h"
#include "services/vxapi/vxapi.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QSqlQuery>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
const QByteArray kPushFunction("LogService::update::<lambda_1>::operator ()");

// What standard output received while `work` ran.
QByteArray captureStdout(const std::function<void()> &work)
{
    std::fflush(stdout);
    QTemporaryFile file;
    if (!file.open())
        return {};
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

// A started log service on a private logs.db, with a config the test sets
// and an uploader that records every batch (on the pool thread that calls it).
struct Fixture {
    TempDataDir data;
    LogConfig config;
    bool online = true;
    bool supportMode = false;
    mutable QMutex mutex; // the uploader runs on pool threads
    QList<QJsonArray> sent;
    QList<QThread *> uploaderThreads;
    // Answers a batch; by default the server takes it.
    std::function<QFuture<QJsonObject>(const QJsonArray &)> answer = [](const QJsonArray &) {
        return QtFuture::makeReadyFuture(QJsonObject());
    };
    LogService service; // last: it goes first, while the uploader's state is there

    Fixture()
    {
        config.period_push_ms = 10;
        service.setLogConfigSource([this] { return config; });
        service.setOnlineSource([this] { return online; });
        service.setSupportModeSource([this] { return supportMode; });
        service.setUploader([this](const QJsonArray &logs) {
            QMutexLocker lock(&mutex);
            sent.append(logs);
            uploaderThreads.append(QThread::currentThread());
            return answer(logs);
        });
        service.startWriter();
    }

    QList<QJsonArray> batches() const
    {
        QMutexLocker lock(&mutex);
        return sent;
    }

    QStringList sentMessages() const
    {
        QStringList messages;
        for (const QJsonArray &batch : batches()) {
            for (const QJsonValue &row : batch)
                messages << row[QLatin1String("message")].toString();
        }
        return messages;
    }
};

QFuture<QJsonObject> failing(const QJsonArray &)
{
    return failedFuture<QJsonObject>(TextException(QStringLiteral("offline"), QStringLiteral("timeout")));
}
}

// The log handlers and the push of stored lines to the server.
class TestLogService : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ILogService::setPersistThreshold(0); }

    void configFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("pushLevel");
        QTest::addColumn<int>("period");
        QTest::newRow("empty object") << QByteArray("{}") << true << 2 << 30000;
        QTest::newRow("all given") << QByteArray(R"({"enabled":false,"push_lvl":3,"period_push_ms":1500,"url":"u"})")
                                   << false << 3 << 1500;
        QTest::newRow("zero period falls back") << QByteArray(R"({"period_push_ms":0})") << true << 2 << 30000;
        QTest::newRow("negative period falls back") << QByteArray(R"({"period_push_ms":-5})") << true << 2 << 30000;
        QTest::newRow("mistyped values take the defaults")
            << QByteArray(R"({"enabled":"false","push_lvl":"3","period_push_ms":2.5})") << true << 2 << 30000;
    }
    void configFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enabled);
        QFETCH(int, pushLevel);
        QFETCH(int, period);
        const LogConfig config(QJsonDocument::fromJson(json).object());
        QCOMPARE(config.enabled, enabled);
        QCOMPARE(config.push_lvl, pushLevel);
        QCOMPARE(config.period_push_ms, period);
        QCOMPARE(LogConfig(config.toJson()).toJson(), config.toJson());
        QCOMPARE(config.key(), QStringLiteral("log-config"));
    }

    void consoleLineAndStoredRow()
    {
        Fixture f;
        const QByteArray out = captureStdout([] {
            logMessage(QStringLiteral("[LOGS] op=sent status=error msg=\"x\""), "logservice.cpp",
                       "LogService::update", 42, 2);
        });
        QCOMPARE(out, QByteArray("[WARNING] logservice.cpp 42 LogService::update "
                                 "[LOGS] op=sent status=error msg=\"x\"\n"));
        QTRY_COMPARE(logrows::count(QStringLiteral("line = 42")), 1);
        QSqlQuery row(logrows::db());
        QVERIFY(row.exec(QStringLiteral("SELECT message, file, function, line, level FROM logs WHERE line = 42"))
                && row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("[LOGS] op=sent status=error msg=\"x\""));
        QCOMPARE(row.value(1).toString(), QStringLiteral("logservice.cpp"));
        QCOMPARE(row.value(2).toString(), QStringLiteral("LogService::update"));
        QCOMPARE(row.value(3).toInt(), 42);
        QCOMPARE(row.value(4).toInt(), 2);
    }

    // log-config switched off stops storing sink lines; Qt's own messages are
    // stored regardless, at the system's levels.
    void disabledConfigStoresOnlyQtMessages()
    {
        Fixture f;
        f.config.enabled = false;
        f.service.run();
        QCOMPARE(ILogService::persistThreshold(), 100);
        captureStdout([] {
            logMessage(QStringLiteral("sink line"), "a.cpp", "A::b", 1, 3);
            qInfo("qt info");
            qWarning("qt warning");
            qCritical("qt critical");
        });
        QTRY_COMPARE(logrows::count(QStringLiteral("message LIKE 'qt %'")), 3);
        QTest::qWait(20);
        QCOMPARE(logrows::count(QStringLiteral("message = 'sink line'")), 0);
        QCOMPARE(logrows::scalar(QStringLiteral("SELECT level FROM logs WHERE message = 'qt info'")), 1);
        QCOMPARE(logrows::scalar(QStringLiteral("SELECT level FROM logs WHERE message = 'qt warning'")), 2);
        QCOMPARE(logrows::scalar(QStringLiteral("SELECT level FROM logs WHERE message = 'qt critical'")), 3);
        QCOMPARE(f.batches().size(), 0);

        f.config.enabled = true;
        f.service.run();
        QCOMPARE(ILogService::persistThreshold(), 0);
    }

    void pushesInBatchesOfAHundred()
    {
        Fixture f;
        logrows::insert(250, 2);
        logrows::insert(20, 1, 0, 1000); // below push_lvl
        LogCapture capture;
        f.service.run();
        QTRY_COMPARE(logrows::count(QStringLiteral("is_sync = 1")), 250);
        QTest::qWait(50); // later steps find nothing to send
        QCOMPARE(f.batches().size(), 3);
        QCOMPARE(f.batches()[0].size(), 100);
        QCOMPARE(f.batches()[1].size(), 100);
        QCOMPARE(f.batches()[2].size(), 50);
        const QStringList sent = f.sentMessages();
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()).size(), 250);
        QCOMPARE(sent.first(), QStringLiteral("row 0"));

        const QJsonObject first = f.batches()[0][0].toObject();
        QCOMPARE(first.keys(), (QStringList{"file", "function", "level", "line", "message", "timestamp"}));
        QCOMPARE(first[QLatin1String("timestamp")].toInteger(), 1);
        QCOMPARE(first[QLatin1String("level")].toInt(), 2);
        QCOMPARE(first[QLatin1String("file")].toString(), QStringLiteral("f.cpp"));
        QCOMPARE(first[QLatin1String("function")].toString(), QStringLiteral("F::g"));
        QCOMPARE(first[QLatin1String("line")].toInt(), 1);

        const auto lines = capture.lines();
        QList<LogCapture::Line> pushLines;
        for (const auto &line : lines) {
            if (line.message.startsWith(QLatin1String("[LOGS]")))
                pushLines << line;
        }
        QCOMPARE(pushLines.size(), 3);
        QCOMPARE(pushLines[0].message, QStringLiteral("[LOGS] op=sent status=ok"));
        QCOMPARE(pushLines[0].level, 0);
        QCOMPARE(pushLines[0].function, kPushFunction);
    }

    // A peer's runFlow with a name of a megabyte: whichever way a line takes
    // the name in, the stored line stays within a line's length and keeps
    // what follows the name.
    void aHugeFlowNameIsStoredWithinALine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tail"); // how the stored line must end
        const QString cut(QChar(0x2026));
        QTest::newRow("the flow factory's line for a name it does not know") << 0 << cut + u'"';
        QTest::newRow("a dispatch line with the arguments after the name")
            << 1 << cut + QStringLiteral("\" args=\"{}\"");
        QTest::newRow("a Qt message quoting it") << 2 << cut + QStringLiteral("\" refused");
        QTest::newRow("a line built with arg(), unquoted") << 3 << cut;
    }
    void aHugeFlowNameIsStoredWithinALine()
    {
        QFETCH(int, kind);
        QFETCH(QString, tail);
        Fixture f;
        const QString name = QStringLiteral("flow-") + QString(1024 * 1024, u'n');
        captureStdout([&] {
            switch (kind) {
            case 0:
                delete FlowFactory::create(name, nullptr, AppServices(), {});
                break;
            case 1:
                VX_DEBUG("[FLOW] name=" << name << " args=" << QStringLiteral("{}"));
                break;
            case 2:
                qWarning() << "runFlow" << name << "refused";
                break;
            default:
                logMessage(QStringLiteral("[FLOW] name=%1 status=run").arg(name), "f.cpp", "F::g", 1, 0);
            }
        });
        const QString where = QStringLiteral("message LIKE '%flow-nnn%'");
        QTRY_COMPARE(logrows::count(where), 1);
        QSqlQuery row(logrows::db());
        QVERIFY(row.exec(QStringLiteral("SELECT message FROM logs WHERE ") + where) && row.next());
        const QString stored = row.value(0).toString();
        QVERIFY2(logging::utf8Size(stored) <= logging::MaxLineBytes, qPrintable(stored.left(80)));
        QVERIFY2(stored.endsWith(tail), qPrintable(stored.right(40)));
    }

    // A hundred rows with a megabyte of outside text each: every push keeps
    // within its bytes, and the batch is read, built and handed to the
    // uploader (which serialises and compresses it) on a pool thread.
    void pushOfHugeRowsIsBoundedAndOffTheGuiThread_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<int>("firstBatch");
        QTest::newRow("runFlow lines logged through the sink") << false << 100;
        // 8192 bytes of message, 5 of file, 4 of function: 31 rows in 256 KiB.
        QTest::newRow("unquoted rows stored before lines were bounded") << true << 31;
    }
    void pushOfHugeRowsIsBoundedAndOffTheGuiThread()
    {
        QFETCH(bool, storedBefore);
        QFETCH(int, firstBatch);
        Fixture f;
        if (storedBefore) {
            logrows::insertHuge(100, 2, 1024 * 1024);
        } else {
            const QString name(1024 * 1024, u'n');
            captureStdout([&] {
                for (int i = 0; i < 100; ++i)
                    VX_WARNING("[SYNC][WEBSOCKET] op=runFlow status=refused from=" << QString::number(i)
                                                                                  << " flow_name=" << name);
            });
            // Megabyte lines, cut and stored: seconds on a slow disk.
            QTRY_COMPARE_WITH_TIMEOUT(logrows::count(QStringLiteral("message LIKE '%op=runFlow%'")), 100, kEventPatienceMs);
        }
        f.service.run();
        QTRY_COMPARE_WITH_TIMEOUT(logrows::count(QStringLiteral("is_sync = 1 AND level = 2")), 100, kEventPatienceMs);

        const QList<QJsonArray> batches = f.batches();
        QCOMPARE(batches.first().size(), firstBatch);
        QStringList sent;
        for (const QJsonArray &batch : batches) {
            qint64 bytes = 0;
            for (const QJsonValue &row : batch) {
                const QString message = row[QLatin1String("message")].toString();
                QVERIFY(logging::utf8Size(message) <= logging::MaxLineBytes);
                bytes += logging::utf8Size(message)
                    + logging::utf8Size(row[QLatin1String("file")].toString())
                    + logging::utf8Size(row[QLatin1String("function")].toString());
                sent << message;
            }
            QVERIFY2(bytes <= LogService::MaxPushBytes, qPrintable(QString::number(bytes)));
        }
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()).size(), 100);
        QMutexLocker lock(&f.mutex);
        for (QThread *thread : std::as_const(f.uploaderThreads))
            QVERIFY(thread != QCoreApplication::instance()->thread());
    }

    void nothingToSendSendsAndLogsNothing()
    {
        Fixture f;
        logrows::insert(5, 1);
        LogCapture capture;
        f.service.run();
        QTest::qWait(60);
        QCOMPARE(f.batches().size(), 0);
        QCOMPARE(capture.messages(QStringLiteral("[LOGS]")), QStringList());
    }

    // Every way an upload can fail counts; the user hears of the fifth in a
    // row, and the count starts again.
    void fifthFailureInARowTellsTheUser_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("future holds an AppException") << 0 << QStringLiteral("offline");
        QTest::newRow("uploader throws something else") << 1 << QStringLiteral("Неизвестная ошибка");
        QTest::newRow("future is cancelled") << 2 << QStringLiteral("Неизвестная ошибка");
    }
    void fifthFailureInARowTellsTheUser()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        Fixture f;
        f.config.period_push_ms = 3600000; // each step is a run() of the test's
        logrows::insert(30, 3);
        f.answer = [kind](const QJsonArray &logs) -> QFuture<QJsonObject> {
            if (kind == 0)
                return failing(logs);
            if (kind == 1)
                throw std::runtime_error("boom");
            QFutureInterface<QJsonObject> cancelled(QFutureInterfaceBase::Started);
            cancelled.reportCanceled();
            cancelled.reportFinished();
            return cancelled.future();
        };
        QSignalSpy pushes(&f.service, qOverload<PushType, QString, bool>(&IService::push));
        LogCapture capture;
        for (int failures = 1; failures <= 6; ++failures) {
            f.service.run();
            QTRY_COMPARE(capture.messages(QStringLiteral("[LOGS] op=sent status=error")).size(), failures);
            QCOMPARE(pushes.size(), failures >= 5 ? 1 : 0);
        }
        QCOMPARE(pushes[0][0].value<PushType>(), PushType::SyncFailure);
        QCOMPARE(int(pushes[0][0].value<PushType>()), 3);
        QCOMPARE(pushes[0][1].toString(), QStringLiteral("Не удалось отправить логи: ") + message);
        QCOMPARE(pushes[0][2].toBool(), false);
        QCOMPARE(logrows::count(QStringLiteral("is_sync = 1")), 0); // nothing counts as sent
        if (kind == 0) {
            const LogCapture::Line line = capture.lines().first();
            QCOMPARE(line.message,
                     QStringLiteral("[LOGS] op=sent status=error msg=\"offline\" desc=\"timeout\""));
            QCOMPARE(line.level, 2);
            QCOMPARE(line.function, kPushFunction);
        }
    }

    void successResetsTheFailureCount()
    {
        Fixture f;
        f.config.period_push_ms = 3600000;
        logrows::insert(300, 3);
        int calls = 0;
        f.answer = [&calls](const QJsonArray &logs) {
            return ++calls == 5 ? QtFuture::makeReadyFuture(QJsonObject()) : failing(logs);
        };
        QSignalSpy pushes(&f.service, qOverload<PushType, QString, bool>(&IService::push));
        LogCapture capture;
        for (int call = 1; call <= 10; ++call) {
            f.service.run();
            if (call == 5) {
                // The push is over once its line is out, not when its rows
                // are marked: a run() in between is one push too early.
                QTRY_COMPARE(capture.messages(QStringLiteral("[LOGS] op=sent status=ok")).size(), 1);
                QCOMPARE(logrows::count(QStringLiteral("is_sync = 1")), 100);
            } else
                QTRY_COMPARE(capture.messages(QStringLiteral("[LOGS] op=sent status=error")).size(),
                             call < 5 ? call : call - 1);
        }
        QCOMPARE(calls, 10);
        QCOMPARE(pushes.size(), 1); // after failures 6 to 10, not 1 to 4 and 6
    }

    // Timer steps keep coming while the server is slow; rows of the batch in
    // flight must not go out again.
    void slowUploadIsNeverOverlapped()
    {
        Fixture f;
        logrows::insert(150, 2);
        std::vector<std::unique_ptr<QPromise<QJsonObject>>> replies;
        f.answer = [&replies](const QJsonArray &) {
            replies.push_back(std::make_unique<QPromise<QJsonObject>>());
            replies.back()->start();
            return replies.back()->future();
        };
        f.service.run();
        QTRY_COMPARE(f.batches().size(), 1);
        QTest::qWait(80); // eight timer steps
        QCOMPARE(f.batches().size(), 1);

        replies[0]->addResult(QJsonObject());
        replies[0]->finish();
        QTRY_COMPARE(f.batches().size(), 2);
        QCOMPARE(f.batches()[1].size(), 50);
        replies[1]->addResult(QJsonObject());
        replies[1]->finish();
        QTRY_COMPARE(logrows::count(QStringLiteral("is_sync = 1")), 150);
        QTest::qWait(50);
        const QStringList sent = f.sentMessages();
        QCOMPARE(sent.size(), 150);
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()).size(), 150);
    }

    // Rows count as sent only when the server's answer could be read and
    // their mark was written; the push's line says which of these happened.
    void pushMarksOnlyWhatTheServerTook_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("line");
        QTest::newRow("the server takes the rows") << "" << 3 << "[LOGS] op=sent status=ok";
        QTest::newRow("a 200 with an HTML body")
            << "html" << 0 << "[LOGS] op=sent status=error msg=";
        QTest::newRow("the mark fails") << "mark" << 0 << "[LOGS] op=mark status=error msg=";
    }
    void pushMarksOnlyWhatTheServerTook()
    {
        QFETCH(QString, fault);
        QFETCH(int, marked);
        QFETCH(QString, line);
        Fixture f;
        f.config.period_push_ms = 3600000; // one step: the run() below
        FakeServer server;
        server.installAsProxy();
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        const QFuture<QJsonObject> token =
            api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QTRY_VERIFY(token.isFinished());
        f.answer = [&api](const QJsonArray &logs) { return api.requestSendLogs(logs); };
        if (fault == QLatin1String("html")) {
            server.route("POST", QStringLiteral("/terminal/v1/logs"), [](const FakeRequest &) {
                return FakeResponse::raw(200, "<html><body>Sign in</body></html>", "text/html");
            });
        }
        if (fault == QLatin1String("mark")) {
            QVERIFY(QSqlQuery(logrows::db())
                        .exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE ON logs "
                                             "BEGIN SELECT RAISE(ABORT, 'marks refused'); END")));
        }
        logrows::insert(3, 2);
        LogCapture capture;

        f.service.run();
        QTRY_VERIFY(!capture.messages(QStringLiteral("[LOGS] op=")).isEmpty());
        QCOMPARE(server.count(QStringLiteral("/terminal/v1/logs")), 1);
        QCOMPARE(logrows::count(QStringLiteral("is_sync = 1")), marked);
        const QStringList lines = capture.messages(QStringLiteral("[LOGS] op="));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    }

    void supportModeAndOfflineLeaveEverythingAlone()
    {
        Fixture f;
        logrows::insert(10, 3);
        f.config.enabled = false;
        f.service.run();
        QCOMPARE(ILogService::persistThreshold(), 100);

        f.config.enabled = true;
        f.supportMode = true;
        f.service.run();
        QTest::qWait(50);
        QCOMPARE(ILogService::persistThreshold(), 100);
        QCOMPARE(f.batches().size(), 0);

        f.supportMode = false;
        f.online = false;
        f.service.run();
        QTest::qWait(50);
        QCOMPARE(ILogService::persistThreshold(), 100);
        QCOMPARE(f.batches().size(), 0);

        f.online = true;
        f.service.run();
        QTRY_COMPARE(f.batches().size(), 1);
        QCOMPARE(ILogService::persistThreshold(), 0);
    }

    void destroyedServiceStopsStoring()
    {
        {
            Fixture f;
            QCOMPARE(ILogService::current(), &f.service);
        }
        QCOMPARE(ILogService::current(), nullptr);
        QVERIFY(!logHandler());
    }
};

VX4_REGISTER_TEST(TestLogService)
#include "tst_logservice.moc"
