#include "fakepoint.h"
#include "fakeserver.h"
#include "patience.h"
#include "testdb.h"
#include "testrunner.h"
#include "xvfbdisplay.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUuid>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {
// Short, so that the whole road fits in a CI minute; the display learns it
// from the server's "sync-config" in its first exchange.
constexpr int kSyncPeriodMs = 1000;
// A change must be on the screen within one period plus this: seconds of
// margin for a loaded machine, still far below the 30 s the display syncs at
// when it has not learnt the period.
constexpr int kChangeSlackMs = 10000;

const QString kDataFolder = QStringLiteral(".local/share/VELTRANIX/VELTRANIX QUEUE");

void spinFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Spins the test's event loop (the stand-in server lives on it) until `done`
// holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        spinFor(25);
    }
    return true;
}

// The display program under test: its automation hook answers on a local
// socket (tests/vx4App/e2e/automationhook.cpp). Killed when destroyed, if it
// has not quit by then; its output is kept next to the screenshots.
class DisplayProgram
{
public:
    explicit DisplayProgram(const QString &outputFile) : m_outputFile(outputFile) {}

    ~DisplayProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        saveOutput();
    }

    bool start(const QProcessEnvironment &env, const QString &workDir, const QString &socket,
               const QStringList &args)
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workDir);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += m_process.readAll(); });
        m_process.start(QStringLiteral(VX4_APP_PROGRAM), args);
        if (!m_process.waitForStarted(kEventPatienceMs))
            return false;
        return connectHook(socket);
    }

    // After the program restarted itself in the same process: the old
    // hook's connection ends with the old program, and the new start's hook
    // listens anew once its event loop runs.
    bool reconnect(const QString &socket)
    {
        if (!waitUntil([&] { return m_socket.state() == QLocalSocket::UnconnectedState; },
                       kEventPatienceMs))
            return false;
        return connectHook(socket);
    }

    // One request to the hook; an empty object when no answer came in time.
    QJsonObject call(const QJsonObject &request, int timeoutMs = kEventPatienceMs)
    {
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        if (!waitUntil([&] { return m_socket.canReadLine() || !isRunning(); }, timeoutMs)
            || !m_socket.canReadLine())
            return {};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    bool ok(const QJsonObject &request)
    {
        const QJsonObject answer = call(request);
        if (!answer.value(QLatin1String("ok")).toBool())
            qWarning() << "automation request failed:" << request << answer;
        return answer.value(QLatin1String("ok")).toBool();
    }

    QJsonObject state() { return call({{QStringLiteral("cmd"), QStringLiteral("state")}}); }
    bool click(const QString &item)
    {
        return ok({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("item"), item}});
    }
    bool type(const QString &text)
    {
        return ok({{QStringLiteral("cmd"), QStringLiteral("keys")}, {QStringLiteral("text"), text}});
    }
    bool isVisible(const QString &item)
    {
        return call({{QStringLiteral("cmd"), QStringLiteral("property")},
                     {QStringLiteral("item"), item},
                     {QStringLiteral("name"), QStringLiteral("visible")}})
            .value(QLatin1String("ok")).toBool();
    }
    QString itemText(const QString &item)
    {
        return call({{QStringLiteral("cmd"), QStringLiteral("property")},
                     {QStringLiteral("item"), item},
                     {QStringLiteral("name"), QStringLiteral("text")}})
            .value(QLatin1String("value")).toString();
    }
    QJsonObject orders() { return call({{QStringLiteral("cmd"), QStringLiteral("orders")}}); }

    bool waitForPage(const QString &name, int timeoutMs = kEventPatienceMs)
    {
        // Until the page has settled: a screenshot mid-transition shows two.
        return waitUntil(
                   [&] {
                       if (!isRunning())
                           return true;
                       const QJsonObject now = state();
                       return now.value(QLatin1String("page")).toString() == name
                           && !now.value(QLatin1String("busy")).toBool();
                   },
                   timeoutMs)
            && isRunning();
    }

    bool screenshot(const QString &path)
    {
        const QJsonObject answer =
            call({{QStringLiteral("cmd"), QStringLiteral("screenshot")}, {QStringLiteral("path"), path}});
        qInfo().noquote() << "screenshot:" << path << answer.value(QLatin1String("width")).toInt()
                          << "x" << answer.value(QLatin1String("height")).toInt();
        return answer.value(QLatin1String("ok")).toBool();
    }

    // Quits as the program's own exit does, so its services stop and its
    // logs are written out.
    bool quit(int timeoutMs)
    {
        call({{QStringLiteral("cmd"), QStringLiteral("quit")}});
        return waitUntil([&] { return !isRunning(); }, timeoutMs);
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray output() { return m_output += m_process.readAll(); }

private:
    bool connectHook(const QString &socket)
    {
        return waitUntil(
                   [&] {
                       if (m_process.state() != QProcess::Running)
                           return true;
                       m_socket.connectToServer(socket);
                       return m_socket.state() == QLocalSocket::ConnectedState;
                   },
                   kEventPatienceMs)
            && m_socket.state() == QLocalSocket::ConnectedState;
    }

    void saveOutput()
    {
        QFile file(m_outputFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(output());
    }

    QProcess m_process;
    QLocalSocket m_socket;
    QByteArray m_output;
    QString m_outputFile;
};

// Another terminal of the point in its own process (the mesh tests' node),
// announcing itself to the loopback broadcast address only. It journals the
// rows it is given as its own changes.
class PeerTerminal
{
public:
    PeerTerminal(const QString &home, quint16 discoveryPort, int terminalUserId)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VX4_DISCOVERY_PORT"), QString::number(discoveryPort));
        env.insert(QStringLiteral("VX4_BEACON_TARGETS"), QStringLiteral("127.255.255.255"));
        env.remove(QStringLiteral("VX4_BEACON_OFF"));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput();
        });
        m_process.start(QStringLiteral(MESH_NODE),
                        {QStringLiteral("--uuid"), QStringLiteral("e2e-peer"),
                         QStringLiteral("--terminal-user-id"), QString::number(terminalUserId),
                         QStringLiteral("--point"), QString()});
    }
    ~PeerTerminal()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // True once its event line holding `text` was printed.
    bool waitFor(const QString &text, int timeoutMs)
    {
        return waitUntil([&] { return QString::fromUtf8(m_output).contains(text); }, timeoutMs);
    }
    bool journal(const QString &table, const QJsonObject &row)
    {
        const QString uuid = row.value(QLatin1String("uuid")).toString();
        m_process.write("journal " + table.toUtf8() + ' '
                        + QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
        return waitFor(QStringLiteral("\"event\":\"journaled\",\"table\":\"%1\",\"uuid\":\"%2\"")
                           .arg(table, uuid),
                       kEventPatienceMs);
    }
    QByteArray output() const { return m_output.right(4000); }
    // Its event lines, each cut short: what a failure message has room for.
    QByteArray events() const
    {
        QByteArray out;
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith("EVENT "))
                out += line.left(200) + '\n';
        }
        return out;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

QString newRowUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A paid order of the shift with one item in the kitchen, taken on another
// terminal: its rows, journalled there.
struct PeerOrder {
    QString order;
    QString receipt;
    QString item;
};

PeerOrder takeOrderOn(PeerTerminal &peer, const QString &shiftUuid, const QString &number)
{
    const PeerOrder taken{newRowUuid(), newRowUuid(), newRowUuid()};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    [&] {
        QVERIFY(peer.journal(QStringLiteral("order"),
                             {{QStringLiteral("uuid"), taken.order},
                              {QStringLiteral("shift_uuid"), shiftUuid},
                              {QStringLiteral("number"), number},
                              {QStringLiteral("status"), QStringLiteral("cooking")},
                              {QStringLiteral("is_paid"), 1},
                              {QStringLiteral("created_at"), now},
                              {QStringLiteral("updated_at"), now}}));
        QVERIFY(peer.journal(QStringLiteral("receipt"),
                             {{QStringLiteral("uuid"), taken.receipt},
                              {QStringLiteral("order_uuid"), taken.order},
                              {QStringLiteral("updated_at"), now}}));
        QVERIFY(peer.journal(QStringLiteral("receipt_item"),
                             {{QStringLiteral("uuid"), taken.item},
                              {QStringLiteral("receipt_uuid"), taken.receipt},
                              {QStringLiteral("in_work"), 1},
                              {QStringLiteral("status"), QStringLiteral("cooking")},
                              {QStringLiteral("updated_at"), now}}));
    }();
    return taken;
}

// True when an exchange sent to the server (from its `from`th on) carried
// this row of the table.
bool uploaded(const FakeServer &server, const QString &table, const QString &uuid, qsizetype from = 0)
{
    for (const FakeRequest &request : server.requests(QStringLiteral("/terminal/v2/sync-db")).mid(from)) {
        for (const QJsonValue &change : request.json().array()) {
            const QJsonObject object = change.toObject();
            if (object.value(QLatin1String("table")).toString() == table
                && object.value(QLatin1String("fields")).toObject().value(QLatin1String("uuid")).toString() == uuid)
                return true;
        }
    }
    return false;
}

// The unsent rows for this entity in the journal of the database file at
// `path`, read through a connection of the test's own (-1 when it cannot be
// read).
int unsentJournalRows(const QString &path, const QString &entityUuid)
{
    const QString name = QStringLiteral("e2e-journal");
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT count(*) FROM sync WHERE is_sync = 0 AND entity_uuid = ?"));
            query.addBindValue(entityUuid);
            if (query.exec() && query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// An order of the queue as a panel shows it, by the order's number.
QJsonObject findOrder(const QJsonArray &rows, const QString &number)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(QLatin1String("number")).toVariant().toString() == number)
            return row.toObject();
    }
    return {};
}

bool lists(const QJsonObject &orders, const QString &panel, const QString &number)
{
    return !findOrder(orders.value(panel).toArray(), number).isEmpty();
}

QString numbers(const QJsonObject &orders, const QString &panel)
{
    QStringList out;
    for (const QJsonValue &row : orders.value(panel).toArray()) {
        const QJsonObject order = row.toObject();
        out << QStringLiteral("%1(%2/%3)")
                   .arg(order.value(QLatin1String("number")).toVariant().toString())
                   .arg(order.value(QLatin1String("readyItems")).toInt())
                   .arg(order.value(QLatin1String("allItems")).toInt());
    }
    return out.join(QLatin1Char(' '));
}

QString describe(const QJsonObject &orders)
{
    return QStringLiteral("preparing: [%1] ready: [%2]")
        .arg(numbers(orders, QStringLiteral("preparing")), numbers(orders, QStringLiteral("ready")));
}

// A 1920×1080 screen for the offscreen platform, where no Xvfb is at hand.
QString offscreenConfig(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"screens":[{"name":"Screen","x":0,"y":0,"width":1920,"height":1080,)"
                   R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    return path;
}

// The point's exchanges wait for the test: the loading page stays until the
// first one is answered, so it is there for as long as the test looks at it.
// (Answered after a fixed time instead, a loaded machine could spend that
// time in the page's push animation and between two looks at the window.)
// Every exchange is held until release(): one that times out meanwhile is
// asked again, and that one must wait too.
class HeldExchanges
{
public:
    explicit HeldExchanges(FakeServer &server)
    {
        const QString syncPath = QStringLiteral("/terminal/v2/sync-db");
        const FakeServer::Handler platformSync = server.handler("POST", syncPath);
        QVERIFY(platformSync);
        m_release.start();
        server.route("POST", syncPath, [platformSync, release = m_release.future()](const FakeRequest &request) {
            FakeResponse response = platformSync(request);
            return response.heldUntil(release);
        });
    }
    void release() { m_release.finish(); }

private:
    QPromise<void> m_release;
};

QStringList displayArguments()
{
    return {QStringLiteral("--use-http"), QStringLiteral("--host"), QStringLiteral("vx.test"),
            QStringLiteral("--uuid"), QStringLiteral("e2e-queue-display")};
}

// The display's environment: a home of its own, the stand-in server as the
// proxy for every host, the screen (Xvfb, or offscreen where it is missing or
// not given), the automation socket and peer discovery on loopback on a port
// of this run.
QProcessEnvironment displayEnvironment(const QTemporaryDir &home, const FakeServer &server,
                                       const XvfbDisplay *xvfb, const QString &socket,
                                       quint16 *discoveryPort)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "https_proxy",
                             "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // The stand-in answers as the proxy for every host name, so the
    // display's own address building ("<domain>.vx.test") stays as is.
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    // The update check stays on loopback: nothing listens there.
    env.insert(QStringLiteral("VX4_UPDATE_ORIGIN"), QStringLiteral("https://127.0.0.1:1"));
    if (xvfb && xvfb->isRunning()) {
        env.insert(QStringLiteral("DISPLAY"), xvfb->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        if (xvfb)
            qInfo("Xvfb or matchbox-window-manager is missing: the display runs offscreen");
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + offscreenConfig(home));
    }
    env.insert(QStringLiteral("VX4_AUTOMATION_SOCKET"), socket);
    {
        QUdpSocket probe;
        if (probe.bind(QHostAddress::LocalHost, 0))
            *discoveryPort = probe.localPort();
    }
    env.remove(QStringLiteral("VX4_BEACON_OFF"));
    env.insert(QStringLiteral("VX4_DISCOVERY_PORT"), QString::number(*discoveryPort));
    env.insert(QStringLiteral("VX4_BEACON_TARGETS"), QStringLiteral("127.255.255.255"));
    return env;
}

// The sign-in to the point "demo", typed as a person would, through the
// loading and display setup pages to the queue.
void signInAsAPersonWould(DisplayProgram &display, const FakeServer &server, HeldExchanges &exchanges,
                          const QString &artifacts)
{
    QVERIFY2(display.waitForPage(QStringLiteral("domainAuthPage")), display.output().constData());
    // The setup page goes on by itself after its countdown: stretched here,
    // so that the click below moves on, however slow this machine is.
    QVERIFY(display.ok({{QStringLiteral("cmd"), QStringLiteral("set")},
                        {QStringLiteral("item"), QStringLiteral("displaySetupPage")},
                        {QStringLiteral("name"), QStringLiteral("tickInterval")},
                        {QStringLiteral("value"), kEventPatienceMs}}));
    QVERIFY(display.click(QStringLiteral("domainInput")));
    // A touch display types through its on-screen keyboard (on by
    // default); the keys themselves come from a keyboard attached to it.
    if (waitUntil([&] { return display.isVisible(QStringLiteral("keyboardEditor")); },
                  kEventPatienceMs)) {
        QVERIFY(display.click(QStringLiteral("keyboardEditor")));
        QVERIFY(display.type(QStringLiteral("demo")));
        QVERIFY(display.click(QStringLiteral("enterKey")));
    } else {
        QVERIFY(display.type(QStringLiteral("demo")));
    }
    QVERIFY(waitUntil([&] { return display.itemText(QStringLiteral("domainInput")) == QStringLiteral("demo"); },
                      kEventPatienceMs));
    QVERIFY(display.click(QStringLiteral("signInButton")));
    // A new device first asks the point to register it; once approved
    // (the stand-in approves at once) the next sign-in takes the token.
    const QString notice = QStringLiteral("Запрос на регистрацию отправлен");
    QVERIFY2(waitUntil([&] { return display.itemText(QStringLiteral("statusLabel")) == notice; },
                       kEventPatienceMs),
             display.output().constData());
    QVERIFY(display.screenshot(artifacts + QStringLiteral("/1-authorisation.png")));
    QVERIFY(display.click(QStringLiteral("signInButton")));

    // The first synchronisation.
    QVERIFY2(display.waitForPage(QStringLiteral("initialLoadingPage")), display.output().constData());
    QVERIFY(display.screenshot(artifacts + QStringLiteral("/2-loading.png")));
    QVERIFY(server.registeredDevices().contains(QStringLiteral("e2e-queue-display")));
    const QList<FakeRequest> tokens = server.requests(QStringLiteral("/terminal/v1/oauth/token"));
    QVERIFY(!tokens.isEmpty());
    QCOMPARE(tokens.first().domain(), QStringLiteral("demo"));
    exchanges.release();

    // The display setup: the window goes full screen on the one monitor.
    QVERIFY2(display.waitForPage(QStringLiteral("displaySetupPage")), display.output().constData());
    QVERIFY(display.click(QStringLiteral("displaySetupContinue")));
    QVERIFY2(display.waitForPage(QStringLiteral("ordersPage")), display.output().constData());
}
}

// The display as a restaurant sees it: the real program signs in to its
// point on the stand-in server, loads the shift, and keeps both panels of
// the queue current while the point's orders change.
class TestQueueDisplay : public QObject
{
    Q_OBJECT
private slots:
    void displayFollowsThePoint()
    {
        const QString artifacts = QStringLiteral(VX4_E2E_ARTIFACTS);
        QDir(artifacts).removeRecursively();
        QVERIFY(QDir().mkpath(artifacts));
        qInfo().noquote() << "artefacts:" << artifacts;

        FakeServer server;
        server.setApproveRegistrations(true);
        FakePoint point(&server);
        point.setSyncPeriod(kSyncPeriodMs);
        point.openShift(7);
        const QString cooking = point.addOrder(101, 2);
        const QString packaged = point.addOrder(102, 1);
        point.markItemsReady(packaged);
        point.setOrderStatus(packaged, QStringLiteral("packaged"));
        const QString taken = point.addOrder(103, 2, false);

        HeldExchanges exchanges(server);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        XvfbDisplay xvfb(1920, 1080);
        const QString socket = home.filePath(QStringLiteral("automation.sock"));
        quint16 discoveryPort = 0;
        const QProcessEnvironment env = displayEnvironment(home, server, &xvfb, socket, &discoveryPort);
        QVERIFY(discoveryPort != 0);

        DisplayProgram display(artifacts + QStringLiteral("/vx4App.log"));
        QVERIFY2(display.start(env, home.path(), socket, displayArguments()), display.output().constData());
        signInAsAPersonWould(display, server, exchanges, artifacts);
        if (QTest::currentTestFailed())
            return;
        if (xvfb.isRunning()) {
            QVERIFY(waitUntil([&] { return display.state().value(QLatin1String("width")).toInt() == 1920; },
                              kEventPatienceMs));
            QCOMPARE(display.state().value(QLatin1String("height")).toInt(), 1080);
        }

        // The shift as the server has it.
        QJsonObject orders;
        const QString preparing = QStringLiteral("preparing");
        const QString ready = QStringLiteral("ready");
        QVERIFY2(waitUntil(
                     [&] {
                         orders = display.orders();
                         return lists(orders, preparing, QStringLiteral("101"))
                             && lists(orders, ready, QStringLiteral("102"));
                     },
                     kEventPatienceMs),
                 qPrintable(describe(orders)));
        QVERIFY2(!lists(orders, preparing, QStringLiteral("103")), qPrintable(describe(orders)));
        QVERIFY(display.screenshot(artifacts + QStringLiteral("/3-queue.png")));

        // The point's orders change; each change reaches the screen through
        // the next exchange.
        struct Change {
            const char *what;
            std::function<void()> make;
            std::function<bool(const QJsonObject &)> shown;
        };
        const QList<Change> changes{
            {"a new order joins the preparing panel",
             [&] { point.addOrder(104, 2); },
             [&](const QJsonObject &o) { return lists(o, preparing, QStringLiteral("104")); }},
            {"an order whose items are put in work joins the preparing panel",
             [&] { point.putItemsInWork(taken); },
             [&](const QJsonObject &o) { return lists(o, preparing, QStringLiteral("103")); }},
            {"ready items count in the preparing panel",
             [&] { point.markItemsReady(cooking); },
             [&](const QJsonObject &o) {
                 const QJsonObject row = findOrder(o.value(preparing).toArray(), QStringLiteral("101"));
                 return row.value(QLatin1String("readyItems")).toInt() == 2
                     && row.value(QLatin1String("allItems")).toInt() == 2;
             }},
            {"a packaged order moves to the ready panel",
             [&] { point.setOrderStatus(cooking, QStringLiteral("packaged")); },
             [&](const QJsonObject &o) {
                 return lists(o, ready, QStringLiteral("101")) && !lists(o, preparing, QStringLiteral("101"));
             }},
            {"a given order leaves the queue",
             [&] { point.setOrderStatus(packaged, QStringLiteral("given")); },
             [&](const QJsonObject &o) {
                 return !lists(o, ready, QStringLiteral("102")) && !lists(o, preparing, QStringLiteral("102"));
             }},
        };
        for (const Change &change : changes) {
            QElapsedTimer elapsed;
            elapsed.start();
            change.make();
            const bool shown = waitUntil(
                [&] {
                    orders = display.orders();
                    return change.shown(orders);
                },
                kSyncPeriodMs + kChangeSlackMs);
            QVERIFY2(shown, qPrintable(QStringLiteral("%1: not shown after %2 ms; %3")
                                           .arg(QLatin1String(change.what))
                                           .arg(elapsed.elapsed())
                                           .arg(describe(orders))));
            qInfo().noquote() << change.what << "in" << elapsed.elapsed() << "ms";
        }
        QCOMPARE(numbers(orders, preparing), QStringLiteral("103(0/2) 104(0/2)"));
        QCOMPARE(numbers(orders, ready), QStringLiteral("101(2/2)"));
        QVERIFY(display.screenshot(artifacts + QStringLiteral("/4-queue-changed.png")));

        // Another terminal of the point (a larger terminal user id) takes an
        // order the server does not know yet: it reaches the queue through
        // the peer mesh, and the display, as master, hands it to the server
        // in its next exchange.
        QTemporaryDir peerHome;
        PeerTerminal peer(peerHome.path(), discoveryPort, 10);
        QVERIFY2(peer.waitFor(QStringLiteral("\"event\":\"peers\",\"peers\":[{"), kEventPatienceMs),
                 peer.output().constData());
        const PeerOrder peerTaken = takeOrderOn(peer, point.shiftUuid(), QStringLiteral("105"));
        if (QTest::currentTestFailed())
            return;
        const QString &peerOrder = peerTaken.order;
        const QString &peerReceipt = peerTaken.receipt;
        const QString &peerItem = peerTaken.item;
        QVERIFY2(waitUntil(
                     [&] {
                         orders = display.orders();
                         return lists(orders, preparing, QStringLiteral("105"));
                     },
                     kEventPatienceMs),
                 qPrintable(describe(orders) + QLatin1Char('\n') + QString::fromUtf8(peer.output())));
        // The rows may reach the display in more than one batch; each goes
        // out with the exchange after it.
        QVERIFY2(waitUntil(
                     [&] {
                         return uploaded(server, QStringLiteral("order"), peerOrder)
                             && uploaded(server, QStringLiteral("receipt"), peerReceipt)
                             && uploaded(server, QStringLiteral("receipt_item"), peerItem);
                     },
                     kSyncPeriodMs * 3 + kChangeSlackMs),
                 "the peer's order did not reach the server");
        QVERIFY(display.screenshot(artifacts + QStringLiteral("/5-queue-peer-order.png")));

        QVERIFY2(display.quit(kEventPatienceMs), "the display did not quit");
        QCOMPARE(display.exitStatus(), QProcess::NormalExit);
        QCOMPARE(display.exitCode(), 0);

        checkDatabases(home.filePath(kDataFolder));
    }

    // A page of `order` breaks while the display shows the queue. With no
    // one at the screen the display marks the file, says in its dialog that
    // it restarts, restarts once by itself (in the same process) after the
    // stated time, sets the file aside and comes back with the point pulled
    // again. It was started as a kiosk is, its platform named on the
    // command line only: the restart starts that command line again.
    // Another terminal's order taken while the server was away, still
    // unsent at the damage, reaches the server after the restart.
    void damageWhileRunningRestartsTheDisplayOnceAndThePointComesBack()
    {
        const QString artifacts = QStringLiteral(VX4_E2E_ARTIFACTS) + QStringLiteral("/damage");
        QDir(artifacts).removeRecursively();
        QVERIFY(QDir().mkpath(artifacts));

        FakeServer server;
        server.setApproveRegistrations(true);
        FakePoint point(&server);
        point.setSyncPeriod(kSyncPeriodMs);
        point.openShift(7);
        point.addOrder(101, 2);
        HeldExchanges exchanges(server);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString socket = home.filePath(QStringLiteral("automation.sock"));
        quint16 discoveryPort = 0;
        QProcessEnvironment env = displayEnvironment(home, server, nullptr, socket, &discoveryPort);
        const QStringList platform = {QStringLiteral("-platform"), env.value(QStringLiteral("QT_QPA_PLATFORM"))};
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        DisplayProgram display(artifacts + QStringLiteral("/vx4App.log"));
        QVERIFY2(display.start(env, home.path(), socket, platform + displayArguments()),
                 display.output().constData());
        signInAsAPersonWould(display, server, exchanges, artifacts);
        if (QTest::currentTestFailed())
            return;
        const QString preparing = QStringLiteral("preparing");
        QJsonObject orders;
        QVERIFY2(waitUntil(
                     [&] {
                         orders = display.orders();
                         return lists(orders, preparing, QStringLiteral("101"));
                     },
                     kEventPatienceMs),
                 qPrintable(describe(orders)));

        // The server stops answering the display's exchanges. Another
        // terminal takes an order; the display, as master, journals it for
        // the server and answers "ok".
        const QString syncPath = QStringLiteral("/terminal/v2/sync-db");
        const FakeServer::Handler pointSync = server.handler("POST", syncPath);
        QVERIFY(pointSync);
        auto serverAway = std::make_shared<bool>(true);
        server.route("POST", syncPath, [pointSync, serverAway](const FakeRequest &request) {
            return *serverAway ? FakeResponse::closeConnection() : pointSync(request);
        });
        QTemporaryDir peerHome;
        PeerTerminal peer(peerHome.path(), discoveryPort, 10);
        QVERIFY2(peer.waitFor(QStringLiteral("\"event\":\"peers\",\"peers\":[{"), kEventPatienceMs),
                 peer.output().constData());
        const QString peerOrder = takeOrderOn(peer, point.shiftUuid(), QStringLiteral("105")).order;
        if (QTest::currentTestFailed())
            return;
        const QString data = home.filePath(kDataFolder);
        const QString pointDb = data + QStringLiteral("/point.db");
        // Journalled before the terminal is answered; shown once applied.
        // The terminal may send the same rows twice (its unsent rows go
        // again on every new link to its master), and the master journals
        // each batch it stores: the order may stand there more than once.
        int unsent = -1;
        QVERIFY2(waitUntil(
                     [&] {
                         orders = display.orders();
                         unsent = unsentJournalRows(pointDb, peerOrder);
                         return lists(orders, preparing, QStringLiteral("105")) && unsent >= 1;
                     },
                     kEventPatienceMs),
                 qPrintable(describe(orders) + QStringLiteral("; unsent journal rows of the order: %1\n").arg(unsent)
                            + QString::fromUtf8(peer.events())));
        QVERIFY(overwriteMiddleLeafPage(pointDb, QStringLiteral("order")));
        // The terminal's next order goes into the damaged table.
        QVERIFY(peer.journal(QStringLiteral("order"),
                             {{QStringLiteral("uuid"), newRowUuid()},
                              {QStringLiteral("shift_uuid"), point.shiftUuid()},
                              {QStringLiteral("number"), QStringLiteral("106")},
                              {QStringLiteral("updated_at"), QDateTime::currentSecsSinceEpoch()}}));
        point.addOrder(102, 1);
        QVERIFY2(waitUntil([&] { return display.output().contains("[DB] op=query status=damaged"); },
                           kEventPatienceMs),
                 display.output().right(4000).constData());
        QVERIFY(QFileInfo::exists(pointDb + QStringLiteral("-damaged")));
        QVERIFY(display.screenshot(artifacts + QStringLiteral("/3-damage-dialog.png")));

        QVERIFY2(waitUntil([&] { return display.output().contains("[DB] op=restart status=ok"); },
                           30000 + kEventPatienceMs),
                 display.output().right(4000).constData());
        QVERIFY2(display.isRunning(), display.output().right(4000).constData());
        QVERIFY2(display.reconnect(socket), display.output().right(4000).constData());
        // The terminal's order, unsent at the damage, came over to the new
        // file and goes out once the server answers again.
        const qsizetype answeredFrom = server.requests(syncPath).size();
        *serverAway = false;
        const QRegularExpression salvaged(QStringLiteral("\\[DB\\] op=salvage status=ok .* carried=(\\d+) unread=0"));
        const QRegularExpressionMatch carried = salvaged.match(QString::fromUtf8(display.output()));
        QVERIFY2(carried.hasMatch(), display.output().right(4000).constData());
        QVERIFY2(carried.captured(1).toInt() >= 1, qPrintable(carried.captured(0)));
        QVERIFY2(waitUntil([&] { return uploaded(server, QStringLiteral("order"), peerOrder, answeredFrom); },
                           kEventPatienceMs),
                 display.output().right(4000).constData());
        // Signed in with the domain carried over; the setup page goes on
        // after its countdown.
        QVERIFY2(display.waitForPage(QStringLiteral("ordersPage")),
                 display.output().right(4000).constData());
        QVERIFY2(waitUntil(
                     [&] {
                         orders = display.orders();
                         return lists(orders, preparing, QStringLiteral("101"))
                             && lists(orders, preparing, QStringLiteral("102"));
                     },
                     kEventPatienceMs),
                 qPrintable(describe(orders)));
        QVERIFY(display.screenshot(artifacts + QStringLiteral("/4-queue-after-restart.png")));
        QCOMPARE(display.output().count("[DB] op=restart status=ok"), 1);
        QVERIFY(!QFileInfo::exists(pointDb + QStringLiteral("-damaged")));
        QVERIFY(!QDir(data).entryList({QStringLiteral("point.db.damaged-*")}, QDir::Files).isEmpty());

        QVERIFY2(display.quit(kEventPatienceMs), "the display did not quit");
        QCOMPARE(display.exitCode(), 0);
    }

private:
    // The run left its lines, none critical, and an intact point database.
    static void checkDatabases(const QString &data)
    {
        const QString name = QStringLiteral("e2e-check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(data + QStringLiteral("/logs.db"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT level, message FROM logs ORDER BY id")));
            QStringList messages;
            QStringList critical;
            while (query.next()) {
                const QString line = query.value(1).toString();
                messages << line;
                if (query.value(0).toInt() >= 3)
                    critical << line;
            }
            QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
            for (const QString &expected :
                 {QStringLiteral("[APPCORE] op=start app=queue"),
                  QStringLiteral("[FLOW_RESULT] name=\"auth_domain\" status=ok"),
                  QStringLiteral("[APPCORE] op=run"), QStringLiteral("[SYNC] op=sent status=ok"),
                  QStringLiteral("[APPCORE] op=prepareQuit")}) {
                const bool found = std::any_of(messages.cbegin(), messages.cend(),
                                               [&](const QString &m) { return m.contains(expected); });
                QVERIFY2(found, qPrintable(expected));
            }
            db.close();

            db.setDatabaseName(data + QStringLiteral("/point.db"));
            QVERIFY(db.open());
            QSqlQuery check(db);
            QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")));
            QVERIFY(check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

VX4_REGISTER_TEST(TestQueueDisplay)
#include "tst_queuedisplay.moc"
