#include "appcore/appcore.h"
#include "fakeserver.h"
#include "waitingrequests.h"
#include "models/syncmodel.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/vxapi/vxapiservice.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "logcapture.h"
#include "patience.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <unistd.h>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QtConcurrent>
#include <functional>
#include <stdexcept>

namespace {
QJsonObject g_receivedArgs;

class TestAnswerFlow : public IFlow
{
public:
    TestAnswerFlow(AppEnv *env, AppServices services, QJsonObject args)
        : IFlow(env, std::move(services), std::move(args), QStringLiteral("test_answer"))
    {
    }
    QFuture<QList<QJSValue>> run() override
    {
        g_receivedArgs = m_args.json();
        return QtConcurrent::run([] { return QList<QJSValue>{QJSValue(false), QJSValue("data")}; });
    }
};

class TestRefuseFlow : public IFlow
{
public:
    TestRefuseFlow(AppEnv *env, AppServices services, QJsonObject args)
        : IFlow(env, std::move(services), std::move(args), QStringLiteral("test_refuse"))
    {
    }
    QFuture<QList<QJSValue>> run() override
    {
        return QtConcurrent::run([] {
            return QList<QJSValue>{QJSValue("Смена закрыта"), QJSValue("Откройте смену")};
        });
    }
};

class TestThrowFlow : public IFlow
{
public:
    TestThrowFlow(AppEnv *env, AppServices services, QJsonObject args)
        : IFlow(env, std::move(services), std::move(args), QStringLiteral("test_throw"))
    {
    }
    QFuture<QList<QJSValue>> run() override
    {
        return QtConcurrent::run([]() -> QList<QJSValue> {
            throw TextException(QStringLiteral("Сбой записи"), QStringLiteral("disk full"));
        });
    }
};

class TestCrashFlow : public IFlow
{
public:
    TestCrashFlow(AppEnv *env, AppServices services, QJsonObject args)
        : IFlow(env, std::move(services), std::move(args), QStringLiteral("test_crash"))
    {
    }
    QFuture<QList<QJSValue>> run() override
    {
        return QtConcurrent::run([]() -> QList<QJSValue> { throw std::runtime_error("boom"); });
    }
};
}

VX_REGISTER_FLOW("test_answer", TestAnswerFlow)
VX_REGISTER_FLOW("test_refuse", TestRefuseFlow)
VX_REGISTER_FLOW("test_throw", TestThrowFlow)
VX_REGISTER_FLOW("test_crash", TestCrashFlow)

namespace {
// The core with its stops recorded and the test flows open to peers.
class RecordingAppCore : public AppCore
{
public:
    QList<IService *> stopped;

protected:
    void stopService(IService *service) override
    {
        stopped << service;
        AppCore::stopService(service);
    }
    bool isRemoteFlowAllowed(const QString &name) const override
    {
        return name.startsWith(QLatin1String("test_")) || AppCore::isRemoteFlowAllowed(name);
    }
};

class FakeMasterLink : public IMasterLink
{
public:
    bool connected = true;
    bool sending = true; // false: a link that says it is up but sends nothing
    QStringList sent;
    QStringList ids;
    std::function<void()> onSent; // runs as each request leaves

    bool isConnect() const override { return connected; }
    QString runFlow(const QString &name, const QJsonObject &) override
    {
        if (!sending)
            return QString();
        sent << name;
        ids << QStringLiteral("req-%1").arg(ids.size() + 1);
        if (onSent)
            onSent();
        return ids.constLast();
    }
    // Answers the request sent last, or the one with the given id.
    void answer(const QString &message, const QString &description, QString id = QString())
    {
        if (id.isNull())
            id = ids.value(ids.size() - 1);
        emit flowResult({{"request_id", id},
                         {"error_message", message},
                         {"error_description", description}});
    }
};

// A JavaScript function that records every call's arguments.
struct JsRecorder
{
    QJSEngine engine;
    QJSValue callback;

    JsRecorder()
    {
        engine.globalObject().setProperty("calls", engine.newArray());
        callback = engine.evaluate(
            "(function() { calls.push(Array.prototype.slice.call(arguments)); })");
    }
    int count() { return engine.globalObject().property("calls").property("length").toInt(); }
    QVariantList call(int i)
    {
        return engine.globalObject().property("calls").property(i).toVariant().toList();
    }
};

struct ProbeRun {
    bool ended = false; // within the bound it was given
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString output;
};

ProbeRun runProbe(const QStringList &args, QTemporaryDir &home, int boundMs = kEventPatienceMs)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(APPCORE_PROBE), args);
    ProbeRun run;
    run.ended = probe.waitForFinished(boundMs);
    run.status = probe.exitStatus();
    run.output = QString::fromUtf8(probe.readAllStandardOutput());
    return run;
}

QString probeOutput(const QStringList &args, QTemporaryDir &home,
                    QProcess::ExitStatus *status = nullptr)
{
    const ProbeRun run = runProbe(args, home);
    if (!run.ended)
        return QString();
    if (status)
        *status = run.status;
    return run.output;
}

// A file of the probe's data folder.
QString probeFile(const QTemporaryDir &home, const QString &name)
{
    return home.path() + "/.qttest/share/vx4-tests/appcore-probe/" + name;
}

// Runs statements on a database file through a connection of its own; the
// first column of the last statement's rows.
QStringList onFile(const QString &path, const QStringList &statements)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe-file"));
        db.setDatabaseName(path);
        if (db.open()) {
            for (const QString &sql : statements) {
                QSqlQuery query(db);
                if (!query.exec(sql))
                    values = QStringList{QStringLiteral("failed: ") + sql};
                while (query.next())
                    values << query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe-file"));
    return values;
}
}

class TestAppCore : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataDir> m_data;
    std::unique_ptr<RecordingAppCore> m_core;

    // The message and description a peer's request for `name` fails with
    // (empty texts when it does not fail).
    QPair<QString, QString> remoteFailure(const char *name)
    {
        auto promise = QSharedPointer<QPromise<FlowResult>>::create();
        promise->start();
        m_core->runRemoteDispatch(name, {}, promise);
        if (!QTest::qWaitFor([&] { return promise->future().isFinished(); }, kEventPatienceMs))
            return {};
        try {
            promise->future().waitForFinished();
        } catch (const AppException &e) {
            return {e.message(), e.description()};
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        qputenv("VX4_BEACON_OFF", "1"); // run() starts the peer mesh: never on a real network
        m_data = std::make_unique<TempDataDir>();
        // run() starts the update check: keep it on loopback, where nothing
        // listens.
        qputenv("VX4_UPDATE_ORIGIN", "https://127.0.0.1:1");
        m_core = std::make_unique<RecordingAppCore>();
    }

    void cleanupTestCase()
    {
        m_core.reset();
        m_data.reset();
    }

    // Started as the display starts: the line carries the uuid of the
    // command line, so the configuration was loaded first, and the pool size
    // read before it was doubled.
    void startLine_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("after");
        QTest::newRow("a small pool is doubled") << 4 << 8;
        QTest::newRow("six threads stay") << 6 << 6;
    }

    void startLine()
    {
        QFETCH(int, threads);
        QFETCH(int, after);
        QTemporaryDir home;
        const QString out = probeOutput({QString::number(threads), "--uuid", "probe-uuid"}, home);
        const QString line = QStringLiteral(
            "\"[APPCORE] op=start app=queue uuid=probe-uuid threads=%1 version_name=1.0.2 "
            "version_code=85\"").arg(threads);
        QVERIFY2(out.contains(line), qPrintable(out.right(2000)));
        QVERIFY(out.contains(QStringLiteral("probe threads=%1").arg(after)));
    }

    // A damaged or read-only point.db never aborts the start: the core is
    // built, says what it found, and the process ends normally.
    void aBadPointDbDoesNotStopTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("random bytes") << "random" << "[DB] op=open status=damaged";
        QTest::newRow("a truncated database") << "truncated" << "[DB] op=open status=damaged";
        QTest::newRow("a read-only database") << "readonly" << "[DB] op=open status=readOnly";
    }

    void aBadPointDbDoesNotStopTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QTemporaryDir home;
        // A first start leaves a whole database behind.
        QVERIFY(probeOutput({"4"}, home).contains("probe threads="));
        const QString path = home.path() + "/.qttest/share/vx4-tests/appcore-probe/point.db";
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (kind == QLatin1String("random")) {
            QByteArray bytes(32 * 1024, Qt::Uninitialized);
            QRandomGenerator generator(3);
            for (char &c : bytes)
                c = char(generator.bounded(256));
            file.resize(0);
            file.write(bytes);
        } else if (kind == QLatin1String("truncated")) {
            file.resize(file.size() / 3);
        }
        file.close();
        const bool root = ::geteuid() == 0;
        if (kind == QLatin1String("readonly")) {
            if (root && QProcess::execute("chattr", {"+i", path}) != 0)
                QSKIP("chattr cannot mark the file immutable here");
            if (!root)
                QFile::setPermissions(path, QFileDevice::ReadOwner);
        }
        const auto restore = qScopeGuard([&] {
            if (kind == QLatin1String("readonly") && root)
                QProcess::execute("chattr", {"-i", path});
        });

        const QString out = probeOutput({"4"}, home);
        QVERIFY2(out.contains("probe threads="), qPrintable(out.right(3000)));
        QVERIFY2(out.contains(line), qPrintable(out.right(3000)));
        if (kind == QLatin1String("readonly"))
            QVERIFY(!QFileInfo::exists(path + "-shm"));
        else
            QVERIFY(!QDir(QFileInfo(path).absolutePath())
                         .entryList({QStringLiteral("point.db.damaged-*")})
                         .isEmpty());
    }

    // A display killed at any step of setting a damaged point.db aside and
    // salvaging it, from the mark before the first move to the salvage's
    // commit, carries the unsent journal rows and the domain over at its
    // next start, once. The rows are only in the damaged file's log, as a
    // killed display leaves them.
    void aStartKilledDuringTheSalvageCarriesTheRowsAtTheNext_data()
    {
        QTest::addColumn<QString>("killedAt");
        QTest::addColumn<bool>("carriedBefore"); // the killed start committed the salvage
        QTest::newRow("the kept path marked, nothing moved")
            << "[DB] op=set-aside status=marked" << false;
        QTest::newRow("the file moved, its log not yet") << "[DB] op=set-aside status=moved" << false;
        QTest::newRow("every file moved") << "[DB] op=open status=damaged" << false;
        QTest::newRow("a new file, before its schema") << "[DB] op=migrate status=fresh" << false;
        QTest::newRow("the new schema and the domain, before the journal rows")
            << "[DB] op=open status=salvaged key=domain" << false;
        QTest::newRow("the salvage committed") << "[DB] op=salvage status=ok" << true;
    }

    void aStartKilledDuringTheSalvageCarriesTheRowsAtTheNext()
    {
        QFETCH(QString, killedAt);
        QFETCH(bool, carriedBefore);
        QTemporaryDir home;
        const QString never = QStringLiteral("no such line");
        QVERIFY(!probeOutput({"killed-at", never}, home).isEmpty());
        const QString path = probeFile(home, "point.db");
        QVERIFY(QFileInfo::exists(path));
        const QString journal = QStringLiteral(
            "(uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) VALUES ");
        // Written with the log kept: copies of the file and its log taken
        // before the connection closes are what a killed display leaves.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA journal_mode = WAL"));
            QVERIFY(query.exec("PRAGMA wal_autocheckpoint = 0"));
            QVERIFY(query.exec("INSERT INTO config (key, value) VALUES ('domain', 'point-7')"));
            QVERIFY(query.exec("INSERT INTO sync " + journal
                               + "('s-1', 'o-1', 'order', '{}', 0, 7, 1), ('s-2', 'o-2', 'order', "
                                 "'{}', 1, 7, 2), ('s-3', 'o-3', 'order', '{}', 0, 7, 3)"));
            QVERIFY(query.exec("INSERT INTO http_sync " + journal + "('h-1', 'd-1', 'POST', '{}', 0, 7, 4)"));
            query.finish();
            for (const QString suffix : {"", "-wal"})
                QVERIFY(QFile::copy(path + suffix, path + suffix + ".left"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killed"));
        for (const QString suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        for (const QString suffix : {"", "-wal"})
            QVERIFY(QFile::rename(path + suffix + ".left", path + suffix));
        QVERIFY(QFileInfo(path + "-wal").size() > 0);
        QFile mark(DbDamageMark::markPath(path));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write("database disk image is malformed");
        mark.close();

        QProcess::ExitStatus status = QProcess::NormalExit;
        const QString killed = probeOutput({"killed-at", killedAt}, home, &status);
        QVERIFY2(killed.contains(killedAt), qPrintable(killed.right(3000)));
        QCOMPARE(status, QProcess::CrashExit);

        const QString out = probeOutput({"killed-at", never}, home, &status);
        QCOMPARE(status, QProcess::NormalExit);
        if (carriedBefore) {
            QVERIFY2(!out.contains("op=salvage") && !out.contains("op=set-aside"), qPrintable(out.right(3000)));
        } else {
            QVERIFY2(out.contains("[DB] op=salvage status=ok") && out.contains("carried=3 unread=0"),
                     qPrintable(out.right(3000)));
        }
        const auto carried = [&] {
            return QStringList{onFile(path, {"SELECT group_concat(uuid) FROM (SELECT uuid FROM sync "
                                             "WHERE is_sync = 0 ORDER BY id)"})
                                   .join(""),
                               onFile(path, {"SELECT group_concat(uuid) FROM http_sync WHERE is_sync = 0"})
                                   .join(""),
                               onFile(path, {"SELECT value FROM config WHERE key = 'domain'"}).join("")};
        };
        QCOMPARE(carried(), (QStringList{"s-1,s-3", "h-1", "point-7"}));
        // One file set aside, whatever step the killed start reached.
        const QDir folder = QFileInfo(path).dir();
        const auto keptFiles = [&] {
            return folder.entryList({"point.db.damaged-*"}, QDir::Files).filter(QRegularExpression("\\d$"));
        };
        QCOMPARE(keptFiles().size(), 1);
        // Done: a further start carries nothing and sets nothing aside.
        const QString after = probeOutput({"killed-at", never}, home, &status);
        QCOMPARE(status, QProcess::NormalExit);
        QVERIFY2(!after.contains("op=salvage") && !after.contains("op=set-aside"), qPrintable(after.right(3000)));
        QCOMPARE(carried(), (QStringList{"s-1,s-3", "h-1", "point-7"}));
        QCOMPARE(keptFiles().size(), 1);
        QVERIFY(!QFileInfo::exists(path + "-salvage"));
    }

    // Lines logged while the core's members are destroyed are stored: the
    // log writer writes out what is still queued when it goes. Also when the
    // core or a writer is owned by the application, as the display owns its
    // core, and goes after the application's end, with the global pool gone:
    // the process ends, and every line is stored.
    void linesLoggedWhileTheCoreGoesAreStored_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("stored");
        QTest::newRow("core on main's stack") << QStringList{"closing-lines", "50"} << "50";
        QTest::newRow("core owned by the application")
            << QStringList{"closing-lines", "50", "owned"} << "51";
        QTest::newRow("writer owned by a child of the application")
            << QStringList{"writer-closing", "50"} << "50";
    }

    void linesLoggedWhileTheCoreGoesAreStored()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, stored);
        QTemporaryDir home;
        // The probe ends in a few seconds; a stop that waits for work that
        // never runs never ends.
        const ProbeRun run = runProbe(args, home, kEventPatienceMs);
        QVERIFY2(run.ended, qPrintable(run.output.right(3000)));
        QCOMPARE(run.status, QProcess::NormalExit);
        QVERIFY2(!run.output.contains("op=store status=dropped"), qPrintable(run.output.right(3000)));
        QCOMPARE(onFile(probeFile(home, "logs.db"),
                        {"SELECT count(*) FROM logs WHERE message LIKE '%probe closing %'"}),
                 QStringList{stored});
    }

    // Work handed to the global pool after the application's end, when the
    // pool is gone, neither crashes nor is waited for.
    void workHandedOnAfterTheApplicationsEndIsNotWaitedFor()
    {
        QTemporaryDir home;
        const ProbeRun run = runProbe({"after-end"}, home, kEventPatienceMs);
        QVERIFY2(run.ended, qPrintable(run.output.right(3000)));
        QCOMPARE(run.status, QProcess::NormalExit);
        QVERIFY2(run.output.contains("probe after end job cancelled\nprobe after end done"),
                 qPrintable(run.output.right(3000)));
    }

    void dispatchAnswersTheCallback_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QVariantList>("received");
        QTest::addColumn<QString>("resultLine");
        QTest::addColumn<int>("level");

        QTest::newRow("success passes every value")
            << "test_answer" << QVariantList({false, "data"})
            << R"([FLOW_RESULT] name="test_answer" status=ok)" << 0;
        QTest::newRow("a failure result is logged as an error")
            << "test_refuse" << QVariantList({"Смена закрыта", "Откройте смену"})
            << R"([FLOW_RESULT] name="test_refuse" status=error msg="Смена закрыта" desc="Откройте смену")"
            << 2;
        QTest::newRow("a throwing flow still answers")
            << "test_throw" << QVariantList({"Сбой записи", "disk full"})
            << R"([FLOW_RESULT] name="test_throw" status=error msg="Сбой записи" desc="disk full")"
            << 2;
        QTest::newRow("an unknown name answers as a failed flow")
            << "no_such_flow" << QVariantList({"Неизвестное действие"})
            << R"([FLOW_RESULT] name="no_such_flow" status=error msg="Неизвестное действие" desc="")"
            << 2;
    }

    void dispatchAnswersTheCallback()
    {
        QFETCH(QString, flow);
        QFETCH(QVariantList, received);
        QFETCH(QString, resultLine);
        QFETCH(int, level);
        JsRecorder js;
        LogCapture log;

        m_core->dispatch(flow, QJsonObject{{"x", 1}}, js.callback);
        QTRY_COMPARE(js.count(), 1);
        QCOMPARE(js.call(0), received);
        const QStringList results = log.messages("[FLOW_RESULT]");
        QCOMPARE(results, QStringList{resultLine});
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message == resultLine)
                QCOMPARE(line.level, level);
        }
        QCOMPARE(log.messages("[FLOW] name=").first(),
                 QStringLiteral("[FLOW] name=\"%1\" args=\"{\\\"x\\\":1}\"").arg(flow));
    }

    void anExceptionOutsideTheFamilyIsAnUnknownError()
    {
        JsRecorder js;
        m_core->dispatch("test_crash", {}, js.callback);
        QTRY_COMPARE(js.count(), 1);
        QCOMPARE(js.call(0).value(0).toString(), QStringLiteral("Неизвестная ошибка"));
    }

    void dispatchLineHidesSecretsButTheFlowGetsThem()
    {
        JsRecorder js;
        LogCapture log;
        const QJsonObject args{{"pin", "4321"}, {"user", QJsonObject{{"password", "hunter2"}}},
                               {"text", QString(3000, 'n')}};
        m_core->dispatch("test_answer", args, js.callback);
        QTRY_COMPARE(js.count(), 1);
        const QString line = log.messages("[FLOW] name=").value(0);
        QVERIFY(!line.contains("4321"));
        QVERIFY(!line.contains("hunter2"));
        QVERIFY(line.contains(QStringLiteral("\\\"pin\\\":\\\"***\\\"")));
        QVERIFY(line.size() < 1200);
        QCOMPARE(g_receivedArgs, args);
    }

    void futureFormFailsWithTheFlowsTexts()
    {
        QFuture<FlowResult> refused = m_core->dispatch(QStringLiteral("test_refuse"), QJsonObject());
        try {
            refused.waitForFinished();
            QFAIL("a failed flow must fail the future");
        } catch (const TextException &e) {
            QCOMPARE(e.message(), QStringLiteral("Смена закрыта"));
            QCOMPARE(e.description(), QStringLiteral("Откройте смену"));
        }
        const FlowResult ok = m_core->dispatch(QStringLiteral("test_answer"), QJsonObject()).result();
        QCOMPARE(ok.values().size(), 2);
    }

    void peersRunOnlyAllowedFlows()
    {
        LogCapture log;
        QCOMPARE(remoteFailure("remove_db").first, QStringLiteral("Действие недоступно"));
        QCOMPARE(log.messages("[FLOW] name=").size(), 0); // never run
        QVERIFY(!AppCore::remoteFlowAllowList().contains("remove_db"));
        QVERIFY(AppCore::remoteFlowAllowList().contains("create_order"));

        auto answered = QSharedPointer<QPromise<FlowResult>>::create();
        answered->start();
        m_core->runRemoteDispatch("test_answer", {}, answered);
        QTRY_VERIFY(answered->future().isFinished());
        QCOMPARE(answered->future().result().values().size(), 2);

        for (const char *name : {"test_refuse", "test_throw", "test_crash", "no_such_flow"}) {
            auto failed = QSharedPointer<QPromise<FlowResult>>::create();
            failed->start();
            m_core->runRemoteDispatch(name, {}, failed);
            QTRY_VERIFY2(failed->future().isFinished(), name);
            QVERIFY_THROWS_EXCEPTION(AppException, failed->future().waitForFinished());
        }
    }

    // A name no flow has is answered as unknown, not as refused.
    void aPeersUnknownFlowIsAnsweredAsUnknown()
    {
        QCOMPARE(remoteFailure("no_such_flow"), (QPair<QString, QString>("Неизвестное действие", QString())));
    }

    void logOutStopsThePeerMesh()
    {
        LocalSyncDBService *local = m_core->services().localSyncDBService;
        local->run();
        QVERIFY(local->backend());
        emit m_core->env()->logOut();
        QVERIFY(!local->backend());
    }

    void remoteRequestsGoOneAtATime()
    {
        FakeMasterLink link;
        m_core->setMasterLink(&link);
        m_core->setRemoteTimeout(60000);
        JsRecorder js;

        m_core->remoteDispatch("create_order", {}, js.callback);
        m_core->remoteDispatch("select_order", {}, js.callback);
        QCOMPARE(link.sent, QStringList({"create_order"}));

        link.answer("Нет связи с ККТ", "timeout");
        QCOMPARE(js.count(), 1);
        QCOMPARE(js.call(0), QVariantList({"Нет связи с ККТ", "timeout"}));
        QCOMPARE(link.sent, QStringList({"create_order", "select_order"}));

        link.answer(QString(), QString());
        QCOMPARE(js.count(), 2);
        QCOMPARE(js.call(1), QVariantList({"", ""}));

        // An answer that no request waits for goes to nobody.
        link.answer("stray", "stray");
        QCOMPARE(js.count(), 2);
        m_core->setMasterLink(nullptr);
    }

    // Only the answer to the request in flight counts: a late answer to an
    // earlier one, or one without an id, is left with a line.
    void onlyTheMatchingAnswerIsTaken()
    {
        FakeMasterLink link;
        m_core->setMasterLink(&link);
        m_core->setRemoteTimeout(60000);
        JsRecorder js;
        LogCapture log;
        m_core->remoteDispatch("create_order", {}, js.callback);
        link.answer("late", "", "req-0");
        link.answer("no id", "", "");
        QCOMPARE(js.count(), 0);
        QCOMPARE(log.messages("[FLOW][REMOTE] status=error msg=unexpected-answer").size(), 2);
        link.answer("Готово", "", "req-1");
        QCOMPARE(js.count(), 1);
        QCOMPARE(js.call(0), QVariantList({"Готово", ""}));

        // A request that did not leave is answered at once, not at the
        // time-out.
        link.sending = false;
        m_core->remoteDispatch("select_order", {}, js.callback);
        QCOMPARE(js.count(), 2);
        QCOMPARE(js.call(1), QVariantList({"Сервер не доступен", "Попробуйте в другой раз"}));
        m_core->setMasterLink(nullptr);
    }

    void aSilentMasterAnswersAsDisconnected()
    {
        FakeMasterLink link;
        m_core->setMasterLink(&link);
        m_core->setRemoteTimeout(50);
        // The second request leaves when the first times out; its own time
        // is long, so that a slow machine still sees it in flight.
        link.onSent = [&] {
            if (link.sent.size() == 2)
                m_core->setRemoteTimeout(60000);
        };
        JsRecorder js;
        m_core->remoteDispatch("create_order", {}, js.callback);
        m_core->remoteDispatch("select_order", {}, js.callback);
        QTRY_COMPARE(js.count(), 1);
        QCOMPARE(js.call(0), QVariantList({"Сервер не доступен", "Попробуйте в другой раз"}));
        QCOMPARE(link.sent.size(), 2);
        link.answer("second", "");
        QCOMPARE(js.call(1), QVariantList({"second", ""}));

        link.connected = false;
        LogCapture log;
        m_core->remoteDispatch("create_order", {}, js.callback);
        QCOMPARE(js.count(), 3);
        QCOMPARE(js.call(2).value(0).toString(), QStringLiteral("Сервер не доступен"));
        QCOMPARE(log.messages("[FLOW][REMOTE]"),
                 QStringList({R"([FLOW][REMOTE] name="create_order" status=error msg=disconnected)"}));
        m_core->setMasterLink(nullptr);
    }

    void notificationsAreCutAndThinned()
    {
        QSignalSpy pushed(m_core.get(), &IAppCore::push);
        m_core->pushDecimation(1, QString(5000, 'a'), false);
        m_core->pushDecimation(1, QString(4096, 'b'), false);
        QCOMPARE(pushed.at(0).at(1).toString().size(), 4096);
        QCOMPARE(pushed.at(1).at(1).toString().size(), 4096);

        m_core->pushDecimation(3, "sync failed", false);
        m_core->pushDecimation(3, "sync failed", false);
        m_core->pushDecimation(3, "other", false);
        m_core->pushDecimation(3, "sync failed", true);
        QCOMPARE(pushed.count(), 5);
        QCOMPARE(pushed.last().at(0).toInt(), 3);
    }

    void servicesReachTheCore()
    {
        QSignalSpy errors(m_core.get(), &AppCore::error);
        QSignalSpy pushed(m_core.get(), &IAppCore::push);
        IService *service = m_core->services().toList().constLast();
        emit service->error("Сканер", "нет связи");
        emit service->push(IService::Info, "two-argument form");
        emit service->push(IService::Info, "unique notice", false);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.at(0).at(1).toString(), QStringLiteral("unique notice"));
    }

    void approveRequestCallsTheServicesAnswer()
    {
        int calls = 0;
        bool answer = false;
        const std::function<void(bool)> callback = [&](bool result) {
            ++calls;
            answer = result;
        };
        m_core->approveRequest(true, QVariant::fromValue(callback));
        QCOMPARE(calls, 1);
        QVERIFY(answer);
        m_core->approveRequest(true, QVariant("not a callback"));
        m_core->approveRequest(true, QVariant::fromValue(std::function<void(bool)>()));
        QCOMPARE(calls, 1);
    }

    void runStartsAndAsksForPermissions()
    {
        LogCapture log;
        m_core->run();
        m_core->run();
        QCOMPARE(log.messages("[APPCORE] op=run").size(), 2);
        QCOMPARE(log.messages("[APPCORE] op=requestBluetoothPermission result=granted").size(), 2);
        QCOMPARE(log.messages("[APPCORE] op=requestLocationPermission result=granted").size(), 2);
    }

    // The HTTP synchronisation drives the start of the rest and the reloads.
    void serverSyncSignalsReachTheCore()
    {
        auto *sync = m_core->services().backSyncDBService;
        QVERIFY(sync);
        QSignalSpy tables(m_core->env(), &AppEnv::tablesChanged);
        LogCapture log;
        emit sync->firstSyncFinished();
        QCOMPARE(log.messages("[APPCORE] op=run").size(), 1);
        m_core->env()->initialLoadPending = false;
        emit sync->tableSynced(QStringLiteral("receipt"));
        QCOMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({QStringLiteral("receipt")}));
        // The reloads it started read the database; let them land before the
        // core goes away.
        QTest::qWait(300);
    }

    void prepareQuitStopsTheServicesInFieldOrder()
    {
        const AppServices &s = m_core->services();
        const QList<IService *> expected = {
            s.dbService,        s.envService,       s.backSyncDBService,
            s.kktService,
            s.printService,     s.cashdrawService,  s.fiscalKktService,
            s.codeCheckService, s.rotationDBService, s.logService, s.apiService,
            s.mathCoreService,
            s.scanService,      s.scaleService,     s.acquiringService,
            s.businessAccessService, s.userAccessService, s.crashDumpService, s.logicService,
            s.docsInBoxEgaisService, s.docsInBoxMarkingService, s.orderScreenAppService,
            s.updateTerminalService,
            s.localSyncDBService,
            s.maxAgeCheckService,
        };
        QVERIFY(!expected.contains(nullptr));
        QCOMPARE(s.toList(), expected);

        m_core->stopped.clear();
        LogCapture log;
        m_core->prepareQuit();
        QCOMPARE(m_core->stopped, expected);
        QCOMPARE(log.messages("[APPCORE] op=prepareQuit").size(), 1);
    }

    // The peer mesh starts with the core's run (once), hands the changes of
    // other terminals to the server's journal and their flows to the core,
    // and is the first thing stopped at quit.
    void localSyncRunsWithTheCore()
    {
        LocalSyncDBService *local = m_core->services().localSyncDBService;
        QVERIFY(local);
        QCOMPARE(local->parent(), m_core.get());
        m_core->run();
        auto *peer = qobject_cast<WebSocketPeer *>(local->backend());
        QVERIFY(peer);
        QVERIFY(peer->isListening());
        m_core->run();
        QCOMPARE(local->backend(), peer);

        emit local->needBackSync({{"order", QJsonArray{QJsonObject{{"uuid", "peer-order-1"}}}}});
        const auto journalled = [] {
            QSqlQuery query(DbConnectionRegistry::instance()->database());
            query.exec("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'peer-order-1' AND is_sync = 0");
            return query.next() ? query.value(0).toInt() : -1;
        };
        QTRY_COMPARE(journalled(), 1);

        auto promise = QSharedPointer<QPromise<FlowResult>>::create();
        promise->start();
        emit local->runFlow("test_answer", {}, promise);
        QTRY_VERIFY(promise->future().isFinished());
        QCOMPARE(promise->future().result().values().size(), 2);

        QPointer<WebSocketPeer> stopped(peer);
        m_core->prepareQuit();
        QVERIFY(!local->backend());
        QTRY_VERIFY(stopped.isNull());
    }

    // The members are built in the order of the core's table, which is also
    // their order in the object (so their addresses rise along it), and each
    // has the parent the table gives: the core, or none.
    void membersFollowTheCoresTable()
    {
        const AppServices &s = m_core->services();
        auto *remote = m_core->findChild<RemoteControlService *>(QString(),
                                                                 Qt::FindDirectChildrenOnly);
        auto *waiter = m_core->findChild<WaiterSyncDBService *>(QString(),
                                                                Qt::FindDirectChildrenOnly);
        struct Member
        {
            const char *name;
            const void *address;
            const QObject *object;
            bool coreIsParent;
        };
        const auto member = [](const char *name, const auto *object, bool coreIsParent) {
            return Member{name, object, object, coreIsParent};
        };
        const QList<Member> members = {
            member("AppEnv", m_core->env(), false),
            member("DBService", s.dbService, true),
            member("ENVService", s.envService, true),
            member("LogicService", s.logicService, false),
            member("BackSyncDBService", s.backSyncDBService, true),
            member("LocalSyncDBService", s.localSyncDBService, true),
            member("WaiterSyncDBService", waiter, true),
            member("RotationDBService", s.rotationDBService, true),
            member("LogService", s.logService, true),
            member("VXApiService", s.apiService, true),
            member("MathCoreService", s.mathCoreService, true),
            member("UserAccessService", s.userAccessService, true),
            member("BusinessAccessService", s.businessAccessService, true),
            member("UpdateTerminalService", s.updateTerminalService, true),
            member("ScanService", s.scanService, false),
            member("RemoteControlService", remote, true),
            member("CrashDumpService", s.crashDumpService, false),
            member("Kkt::Service", s.kktService, false),
            member("AcquiringService", s.acquiringService, true),
            member("OrderScreenAppService", s.orderScreenAppService, false),
            member("Printing::PrintService", s.printService, false),
            member("DocsInBoxEgaisService", s.docsInBoxEgaisService, false),
            member("DocsInBoxMarkingService", s.docsInBoxMarkingService, false),
            member("CodeCheckService", s.codeCheckService, false),
            member("FiscalKktService", s.fiscalKktService, false),
            member("CashdrawService", s.cashdrawService, true),
            member("ScaleService", s.scaleService, false),
            member("MaxAgeCheckService", s.maxAgeCheckService, true),
        };
        const void *previous = nullptr;
        for (const Member &m : members) {
            QVERIFY2(m.object, m.name);
            QVERIFY2((m.object->parent() == m_core.get()) == m.coreIsParent, m.name);
            if (previous)
                QVERIFY2(std::less<const void *>()(previous, m.address), m.name);
            previous = m.address;
        }
    }

    // The remote control is built with the core as parent and left idle:
    // neither run() nor prepareQuit() reaches it.
    void remoteControlIsBuiltButNeverStarted()
    {
        auto *remote = m_core->findChild<RemoteControlService *>(QString(),
                                                                 Qt::FindDirectChildrenOnly);
        QVERIFY(remote);
        QVERIFY(!m_core->services().toList().contains(remote));
        QSignalSpy statuses(remote, &RemoteControlService::changeStatus);
        m_core->run();
        m_core->prepareQuit();
        QCOMPARE(statuses.count(), 0);
    }

    // Requests wait for a server that answers each in 2 s (100 s for all)
    // when the display quits during its push: the quit ends by its time for
    // the server and the answer of the request then on the wire, which is
    // marked; what was not sent stays journalled, and the next start sends
    // it: each request reaches the server once. Last: the core keeps this
    // server's address and its passed time.
    void theQuitEndsByItsTimeForTheServer()
    {
        constexpr int Requests = 50;
        constexpr int AnswerMs = 2000;
        FakeServer server;
        server.installAsProxy();
        WaitingRequests::answerAfter(server, AnswerMs);
        AppEnv *env = m_core->env();
        WaitingRequests::pointAtStandIn(*env);
        const QFuture<void> stored =
            env->syncModel->insertHttpSyncs(WaitingRequests::rows(Requests, QStringLiteral("quit")));
        QTRY_VERIFY(stored.isFinished());
        QTRY_VERIFY(env->syncModel->rowCount() >= Requests);
        const auto count = [](const char *sql) {
            QSqlQuery query(DbConnectionRegistry::instance()->database());
            return query.exec(QLatin1String(sql)) && query.next() ? query.value(0).toInt() : -1;
        };

        // Signed in, the synchronisation runs its first cycle.
        const QFuture<QJsonObject> token = m_core->services().apiService->requestToken("point1");
        QTRY_VERIFY(token.isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(server.count("/terminal/v1/orders") >= 1, kEventPatienceMs);
        QElapsedTimer quit;
        quit.start();
        m_core->prepareQuit();
        const qint64 quitMs = quit.elapsed();
        qInfo("the quit took %lld ms", quitMs);
        QVERIFY2(quitMs < AppCore::QuitServerDeadlineMs + AnswerMs + 5000, qPrintable(QString::number(quitMs)));

        const int received = server.count("/terminal/v1/orders");
        const int marked = count("SELECT COUNT(*) FROM http_sync WHERE uuid LIKE 'quit-%' AND is_sync = 1");
        QVERIFY2(marked < Requests && received == marked,
                 qPrintable(QStringLiteral("%1 received, %2 marked").arg(received).arg(marked)));
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync WHERE uuid LIKE 'quit-%' AND is_sync = 0"),
                 Requests - marked);

        // The next start sends the rest.
        BackSyncDBService *sync = m_core->services().backSyncDBService;
        sync->giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
        WaitingRequests::answerAfter(server, 0);
        sync->syncAndWait();
        sync->stop();
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync WHERE uuid LIKE 'quit-%' AND is_sync = 0"), 0);
        for (int n = 1; n <= Requests; ++n)
            QCOMPARE(WaitingRequests::received(server, n), 1);
    }
};

VX4_REGISTER_TEST(TestAppCore)
#include "tst_appcore.moc"
