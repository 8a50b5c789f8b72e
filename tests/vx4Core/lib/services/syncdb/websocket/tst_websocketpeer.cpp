#include "allocationmeter.h"
#include "appcore/appenv.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "models/syncmodel.h"
#include "shared/exceptions.h"
#include "pointdbfixture.h"
#include "hallstexts.h"
#include "openedlinkend.h"
#include "rawwebsocket.h"
#include "terminalenv.h"
#include "writerturnholder.h"
#include "flows/flowresult.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "services/syncdb/websocket/websockettextframe.h"
#include "services/vxapi/vxapi.h"
#include "socketwritemeter.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
const QString POINT = QStringLiteral("point-1");
// How long a check waits for something it must see beside a busy loop on
// every core: a give-up, never the verdict.
constexpr int PatienceMs = 300000;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject peerHandshake(const QString &id, int terminalUserId, int wsPort,
                          const QJsonValue &point = POINT)
{
    QJsonObject handshake{{"type", "handshake"},        {"from", id},
                          {"role", "peer"},             {"terminal_user_id", terminalUserId},
                          {"ws_port", wsPort},          {"terminal_name", "Fake " + id},
                          {"long_name", "terminal"}};
    if (!point.isUndefined())
        handshake.insert("point_uuid", point);
    return handshake;
}

QJsonObject clientHandshake(const QString &id)
{
    return {{"type", "handshake"}, {"from", id}, {"role", "client"},
            {"long_name", "waiter"}, {"terminal_name", "Handheld"}};
}

QJsonObject syncRequest(const QString &from, const QString &id, const QJsonObject &data = {})
{
    return {{"type", "request"}, {"cmd", "sync"}, {"from", from}, {"request_id", id},
            {"payload", QJsonObject{{"data", data}}}};
}

QJsonObject okResponse(const QString &from, const QString &to, const QString &id,
                       const QString &status = "ok", const QString &cmd = "sync")
{
    return {{"type", "response"}, {"cmd", cmd}, {"from", from}, {"to", to},
            {"request_id", id},   {"status", status}};
}

// A TCP port nothing listens on right now.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct ShortAppName
{
    ShortAppName() : previous(qApp->property("SHORT_APP_NAME")) { qApp->setProperty("SHORT_APP_NAME", "qu"); }
    ~ShortAppName() { qApp->setProperty("SHORT_APP_NAME", previous); }
    QVariant previous;
};

// One terminal with its own environment, device, user id and point.
struct Terminal
{
    explicit Terminal(int userId, const QString &device, const QString &point = POINT, int port = 0)
    {
        setUpTerminalEnv(env, userId, device, point, port);
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.serverPort())); }

    ShortAppName name;
    AppEnv env;
    LogicService logic{&env};
    WebSocketPeer peer{&env, &logic};
};

// A raw WebSocket standing in for another terminal or a handheld.
struct FakeEnd
{
    FakeEnd()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            received.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
    }

    bool open(const QUrl &url)
    {
        socket.open(url);
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, PatienceMs);
    }
    void send(const QJsonObject &object) { socket.sendTextMessage(compact(object)); }
    bool waitForMessages(qsizetype count)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, PatienceMs);
    }
    bool waitClosed()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, PatienceMs);
    }
    // Registers as a peer and waits for the terminal's answering handshake
    // and for the journal read its registration started: rows a test
    // journals afterwards never travel in that backlog as well.
    bool joinAsPeer(Terminal &terminal, const QString &id, int userId, int wsPort)
    {
        if (!open(terminal.url()))
            return false;
        send(peerHandshake(id, userId, wsPort));
        const bool joined = waitForMessages(1) && received.first().value("type") == QJsonValue("handshake")
            && QTest::qWaitFor([&] { return terminal.peer.peerIds().contains(id); }, PatienceMs);
        QThreadPool::globalInstance()->waitForDone();
        return joined;
    }

    QWebSocket socket;
    QList<QJsonObject> received;
};

// A stand-in terminal that the terminal under test connects to: it answers
// the terminal's handshake with `handshake`, or sends `first` instead.
struct FakeServerEnd
{
    FakeServerEnd()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &text) {
                received.append(QJsonDocument::fromJson(text.toUtf8()).object());
                if (received.size() > 1)
                    return;
                if (!first.isEmpty())
                    socket->sendTextMessage(first);
                else
                    socket->sendTextMessage(compact(handshake));
            });
        });
    }

    quint16 port() const { return server.serverPort(); }
    bool waitClosed()
    {
        return QTest::qWaitFor([&] { return socket && socket->state() == QAbstractSocket::UnconnectedState; },
                               PatienceMs);
    }

    QWebSocketServer server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QWebSocket *socket = nullptr; // child of the server
    QJsonObject handshake;
    QString first;
    QList<QJsonObject> received;
};

// A running terminal on a fresh point database with one stand-in peer
// registered.
// A terminal with a byte budget of 24 MiB, which two handhelds' large
// messages pass together: for the tests of pausing connections in turn.
struct BudgetedTerminal
{
    static constexpr qsizetype MiB = 1024 * 1024;

    explicit BudgetedTerminal(int stallMs = 0)
    {
        a.peer.setHeldBytesBudget(24 * MiB);
        if (stallMs > 0)
            a.peer.setStallTime(stallMs);
        a.peer.run();
    }
    // Two handhelds, registered; true when both are.
    bool attach(RawWebSocket &first, const QString &firstId, RawWebSocket &later)
    {
        if (!first.attach(a.peer.serverPort(), firstId) || !later.attach(a.peer.serverPort(), "wt-later"))
            return false;
        return QTest::qWaitFor([this] { return a.peer.clientIds().size() == 2; }, PatienceMs);
    }

    PointDbFixture db{PointDbFixture::Started};
    Terminal a{1, "aaa"};
};

struct LinkedTerminal
{
    LinkedTerminal(int userId, const QString &device, const QString &peerId, int peerUserId)
        : terminal(userId, device)
    {
        terminal.peer.run();
        linked = other.joinAsPeer(terminal, peerId, peerUserId, freeTcpPort());
    }

    PointDbFixture db{PointDbFixture::Started};
    Terminal terminal;
    FakeEnd other;
    bool linked = false;
};

// A terminal that is not the master (5, "bbb"), its master the stand-in
// "qu-three" (3), with the stand-in handheld "wt-h1" registered. With
// another id for "qu-three", 5 (its twin): both take themselves for master.
struct FollowerWithHandheld
{
    explicit FollowerWithHandheld(int threeUserId = 3) : linked{5, "bbb", "qu-three", threeUserId}
    {
        attached = linked.linked && handheld.open(linked.terminal.url());
        if (!attached)
            return;
        handheld.send(clientHandshake("wt-h1"));
        attached = QTest::qWaitFor([this] { return linked.terminal.peer.clientIds() == QStringList{"wt-h1"}; }, PatienceMs);
    }
    // Registers `other` as one more stand-in handheld, `id`; true once it is.
    bool attachAnother(FakeEnd &other, const QString &id)
    {
        if (!other.open(b.url()))
            return false;
        other.send(clientHandshake(id));
        return QTest::qWaitFor([&] { return b.peer.clientIds().contains(id); }, PatienceMs);
    }

    LinkedTerminal linked;
    Terminal &b = linked.terminal;
    FakeEnd &three = linked.other;
    FakeEnd handheld;
    bool attached = false;
};

// A running terminal (1, the master) and the raw peer terminal
// "qu-pinger" (2) registered on it; ping ticks only by hand.
struct MasterWithRawPeer
{
    // `holdsLinkWhileStoring`: the peer says in its handshake that it holds
    // its link back while it stores, as terminals of ours do.
    explicit MasterWithRawPeer(bool holdsLinkWhileStoring = false)
    {
        a.peer.setPingInterval(3600 * 1000);
        a.peer.run();
        peer.id = QStringLiteral("qu-pinger");
        if (!peer.open(a.peer.serverPort()))
            return;
        QJsonObject handshake = peerHandshake(peer.id, 2, freeTcpPort());
        if (holdsLinkWhileStoring)
            handshake.insert("holds_link_while_storing", true);
        peer.sendText(handshake);
        registered = QTest::qWaitFor([this] { return a.peer.peerIds() == QStringList{peer.id} && peer.texts.size() == 1; },
                                     PatienceMs); // the terminal's handshake
        QThreadPool::globalInstance()->waitForDone(); // its backlog: nothing journalled
    }

    // The peer pings the terminal and has its pong: the terminal read it.
    bool pingFromPeer()
    {
        const int pongs = peer.pongs;
        peer.sendFrame(RawWebSocket::Ping, true, {});
        return QTest::qWaitFor([&] { return peer.pongs > pongs; }, PatienceMs);
    }
    QString closing() const { return QStringLiteral("[SYNC][WEBSOCKET] op=ping id=\"%1\"status=closing").arg(peer.id); }

    PointDbFixture db{PointDbFixture::Started};
    Terminal a{1, "aaa"};
    RawWebSocket peer;
    bool registered = false;
};

// A running terminal on a fresh point database and one raw handheld.
struct TerminalWithHandheld
{
    // Attaches the handheld as `id`; true once it is registered.
    bool attach(const QString &id)
    {
        a.peer.run();
        return handheld.attach(a.peer.serverPort(), id)
            && QTest::qWaitFor([this] { return a.peer.clientIds().size() == 1; }, PatienceMs);
    }
    // Whether `count` answers came, each to `requestId` with `status`.
    bool answered(qsizetype count, const QString &requestId, const QString &status)
    {
        if (!QTest::qWaitFor([&] { return handheld.texts.size() >= count; }, PatienceMs))
            return false;
        for (const QJsonObject &answer : handheld.answers()) {
            if (answer.value("request_id").toString() != requestId || answer.value("status").toString() != status)
                return false;
        }
        return handheld.answers().size() == count;
    }
    int orders() const { return db.scalar("SELECT COUNT(*) FROM `order`").toInt(); }

    PointDbFixture db{PointDbFixture::Started};
    Terminal a{1, "aaa"};
    RawWebSocket handheld;
};

QList<Sync> journalRows(int count, int from = 0)
{
    QList<Sync> rows;
    for (int i = from; i < from + count; ++i) {
        Sync row;
        row.uuid = QStringLiteral("row-%1").arg(i);
        row.entity_uuid = QStringLiteral("o%1").arg(i);
        row.name = i % 2 ? QStringLiteral("receipt") : QStringLiteral("order");
        row.body = {{"uuid", row.entity_uuid}, {"updated_by", 99}};
        row.updated_by = 4;
        rows.append(row);
    }
    return rows;
}

bool finished(const QFuture<void> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, PatienceMs);
}

// True once the events queued on this thread so far have been handled: one
// queued now runs after them.
bool queuedEventsHandled()
{
    bool handled = false;
    QObject marker;
    QMetaObject::invokeMethod(&marker, [&handled] { handled = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&handled] { return handled; }, PatienceMs);
}

// A large table for an initDB to read: `rows` halls.
bool storeHalls(const PointDbFixture &db, int rows)
{
    return db.exec(QStringLiteral(
        "INSERT INTO hall (id, uuid, name, created_at, updated_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "SELECT i, 'hall-' || i, 'Hall ' || i, 1700000000, 1700000000 FROM n").arg(rows));
}

// The terminal's end of the connection whose other end is on `port`: its
// WebSocket, or the TCP socket under it; null when there is none.
template <typename Socket>
Socket *terminalEndOf(const WebSocketPeer &terminal, quint16 port)
{
    for (Socket *socket : terminal.findChildren<Socket *>()) {
        if (socket->peerPort() == port)
            return socket;
    }
    return nullptr;
}

int sentRows(const PointDbFixture &db)
{
    return db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 1").toInt();
}

// How long the GUI thread works at a stretch between two ticks of a 5 ms
// timer, by its own CPU time: on a loaded machine the wall clock also holds
// the time the system gave to other processes.
struct GuiThreadWork
{
    static qint64 cpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    void start()
    {
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, &tick, [this] {
            longestStop = qMax(longestStop, clock.elapsed() - lastTick);
            longest = qMax(longest, cpuMs() - lastCpu);
            lastTick = clock.elapsed();
            lastCpu = cpuMs();
        });
        clock.start();
        lastCpu = cpuMs();
        tick.start();
    }

    QTimer tick;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;     // CPU time
    qint64 longestStop = 0; // wall clock
};

// What the GUI thread allocated, freed and handed to sockets while large
// messages passed through real sockets, in figures no machine's speed
// changes. Qt takes a frame in there, into a text that grows in place; the
// kernel may hand one read of up to its receive buffer (tens of MiB on
// loopback) to a thread that was kept from reading. A whole message copied,
// converted, masked or let go there shows as a block of its size made anew
// or freed; one parsed there as about as many blocks as parsing it takes.
// How many bytes Qt's intake allocates there moves by a hundred MiB from one
// run to the next: a copy in pieces is told by the checks that hand the
// mesh a message taken in already (tst_websocketguithread.cpp).
struct GuiThreadTraffic
{
    void start()
    {
        allocations.start();
        writes.start();
    }
    void stop()
    {
        writes.stop();
        largestFresh = allocations.largestFreshBlock();
        largestReleased = allocations.largestReleased();
        blocks = allocations.allocations();
        allocated = allocations.allocatedBytes();
        largestWrite = writes.largestWrite();
    }
    // How many blocks parsing `text` on this thread allocates.
    static quint64 parseBlocks(const QByteArray &text)
    {
        AllocationMeter parse;
        parse.start();
        const bool parsed = !QJsonDocument::fromJson(text).isNull();
        return parsed ? parse.allocations() : 0;
    }
    // Empty when no whole message of `messageBytes`, whose parse takes
    // `parseBlocks`, was worked on this thread; else what was.
    QString wholeMessageWork(qsizetype messageBytes, quint64 parseBlocks) const
    {
        const quint64 whole = quint64(messageBytes) * 3 / 4;
        if (largestFresh >= whole)
            return QStringLiteral("made a block of %1 MiB").arg(largestFresh >> 20);
        if (largestReleased >= whole)
            return QStringLiteral("freed a block of %1 MiB").arg(largestReleased >> 20);
        if (blocks >= parseBlocks / 4)
            return QStringLiteral("allocated %1 blocks, parsing allocates %2").arg(blocks).arg(parseBlocks);
        return {};
    }
    // For a window in which no large message was taken in on this thread:
    // empty when it allocated less than half of one of `messageBytes`, which
    // a copy of it in pieces costs whole.
    QString copiedWork(qsizetype messageBytes) const
    {
        if (allocated >= quint64(messageBytes) / 2)
            return QStringLiteral("allocated %1 MiB beside a message of %2 MiB")
                .arg(allocated >> 20)
                .arg(messageBytes >> 20);
        return {};
    }
    QString figures() const
    {
        return QStringLiteral("largest block made %1 KiB, freed %2 KiB, %3 blocks, %4 MiB allocated, largest socket "
                              "write %5 KiB")
            .arg(largestFresh >> 10)
            .arg(largestReleased >> 10)
            .arg(blocks)
            .arg(allocated >> 20)
            .arg(largestWrite >> 10);
    }

    AllocationMeter allocations;
    SocketWriteMeter writes;
    quint64 largestFresh = 0;
    quint64 largestReleased = 0;
    quint64 blocks = 0;
    quint64 allocated = 0;
    quint64 largestWrite = 0;
};

}

// Links between terminals: handshakes, duplicates, points, clients, ports.
class TestWebSocketPeerLinks : public QObject
{
    Q_OBJECT
private slots:
    void simultaneousDiscoveryKeepsTheSmallerIdsConnection()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        Terminal b(2, "bbb");
        a.peer.run();
        b.peer.run();
        a.peer.onPeerDiscovered("127.0.0.1", b.peer.serverPort());
        b.peer.onPeerDiscovered("127.0.0.1", a.peer.serverPort());
        QTRY_COMPARE(a.peer.peerIds(), QStringList{b.peer.localId()});
        QTRY_COMPARE(b.peer.peerIds(), QStringList{a.peer.localId()});
        // "qu-aaa" sorts first: its outgoing connection is the one left once
        // the duplicate rule has closed the other, and stays.
        QTRY_VERIFY(a.peer.isOutgoing(b.peer.localId()) && !b.peer.isOutgoing(a.peer.localId()));
        QTest::qWait(300); // nothing reopens or drops the link kept afterwards
        QCOMPARE(a.peer.peerIds(), QStringList{b.peer.localId()});
        QCOMPARE(b.peer.peerIds(), QStringList{a.peer.localId()});
        QVERIFY(a.peer.isOutgoing(b.peer.localId()));
        QVERIFY(!b.peer.isOutgoing(a.peer.localId()));
        QVERIFY(a.peer.isConnect());
    }

    void handshakesFromOtherPointsAreRefused_data()
    {
        QTest::addColumn<QJsonValue>("point");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same point") << QJsonValue(POINT) << true;
        QTest::newRow("other point") << QJsonValue("point-2") << false;
        QTest::newRow("no point") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("empty point") << QJsonValue("") << false;
    }

    void handshakesFromOtherPointsAreRefused()
    {
        QFETCH(QJsonValue, point);
        QFETCH(bool, accepted);
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.open(a.url()));
        fake.send(peerHandshake("qu-fake", 2, 4000, point));
        if (accepted) {
            QVERIFY(fake.waitForMessages(1));
            QCOMPARE(fake.received.first().value("type").toString(), QStringLiteral("handshake"));
            QCOMPARE(fake.received.first().value("ws_port").toInt(), int(a.peer.serverPort()));
            QCOMPARE(a.peer.peerIds(), QStringList{"qu-fake"});
            return;
        }
        QVERIFY(fake.waitClosed());
        QCOMPARE(fake.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(fake.received.isEmpty());
        QVERIFY(a.peer.peerIds().isEmpty());
    }

    void aTerminalWithoutPointAcceptsAnyPoint()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa", QString());
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, 4000));
    }

    void aHandheldRegistersAsClient()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        QSignalSpy devices(&a.peer, &WebSocketPeer::heartbitDevice);
        QSignalSpy connected(&a.peer, &WebSocketPeer::connectedChanged);
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        QObject::connect(&a.peer, &WebSocketPeer::runFlow, &a.peer,
                         [](QString, QJsonObject, QSharedPointer<QPromise<FlowResult>> promise) {
                             promise->start();
                             promise->addResult(FlowResult());
                             promise->finish();
                         });
        FakeEnd handheld;
        QVERIFY(handheld.open(a.url()));
        handheld.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(a.peer.clientIds(), QStringList{"wt-h1"});
        QCOMPARE(devices.size(), 1);
        const LocalDevice device = devices.at(0).at(0).value<LocalDevice>();
        QCOMPARE(device.uuid, QStringLiteral("wt-h1"));
        QCOMPARE(device.terminal_user_id, -1);
        QCOMPARE(device.real_terminal_user_id, -1);
        QVERIFY(a.peer.isConnect());
        QCOMPARE(connected.size(), 0);

        // A flow of a handheld runs here and its answer goes back to it; the
        // first thing the handheld hears is that answer, not a handshake.
        handheld.send({{"type", "request"}, {"cmd", "runFlow"}, {"from", "wt-h1"},
                       {"request_id", "f1"}, {"flow_name", "x"}, {"args", QJsonObject()}});
        QVERIFY(handheld.waitForMessages(1));
        QCOMPARE(handheld.received.first().value("type").toString(), QStringLiteral("response"));
        QCOMPARE(handheld.received.first().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(handheld.received.first().value("to").toString(), QStringLiteral("wt-h1"));

        handheld.socket.close();
        QTRY_COMPARE(gone.size(), 1);
        QCOMPARE(gone.at(0).at(0).toString(), QStringLiteral("wt-h1"));
        QVERIFY(a.peer.reconnectKeys().isEmpty());
        QCOMPARE(connected.size(), 0);
    }

    void terminalsSendEachOtherNoFlows()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        QSignalSpy flows(&a.peer, &WebSocketPeer::runFlow);
        LogCapture log;
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, 4000));
        fake.send({{"type", "request"}, {"cmd", "runFlow"}, {"from", "qu-fake"},
                   {"request_id", "f1"}, {"flow_name", "remove_db"}, {"args", QJsonObject()}});
        QVERIFY(fake.waitForMessages(2));
        const QJsonObject answer = fake.received.at(1);
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("f1"));
        QCOMPARE(answer.value("error_message").toString(), QStringLiteral("Действие недоступно"));
        QCOMPARE(answer.value("error_description").toString(),
                 QStringLiteral("Это действие нельзя выполнить по запросу другого терминала"));
        QCOMPARE(flows.size(), 0);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=runFlow status=refused").size(), 1);
    }

    void masterIsTheSmallestIdOfZeroOrMore()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        QSignalSpy master(&a.peer, &WebSocketPeer::masterChanged);
        QSignalSpy devices(&a.peer, &WebSocketPeer::heartbitDevice);
        FakeEnd five;
        FakeEnd three;
        QVERIFY(five.joinAsPeer(a, "qu-five", 5, 4005));
        QVERIFY(three.joinAsPeer(a, "qu-three", 3, 4003));
        QVERIFY(!a.peer.isMasterTerminal());
        QCOMPARE(master.size(), 1);
        QCOMPARE(master.at(0).at(0).toBool(), false);
        auto lastOf = [&](const QString &id) {
            LocalDevice found;
            for (const auto &args : devices) {
                const LocalDevice device = args.at(0).value<LocalDevice>();
                if (device.uuid == id)
                    found = device;
            }
            return found;
        };
        QVERIFY(lastOf("qu-three").is_master);
        QVERIFY(!lastOf("qu-five").is_master);

        three.socket.close();
        QTRY_VERIFY(lastOf("qu-five").is_master);
        QVERIFY(!a.peer.isMasterTerminal());
        QCOMPARE(master.size(), 1);
    }

    void aTerminalWithoutUserIdIsAlwaysMaster()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(-1, "aaa");
        a.peer.run();
        FakeEnd zero;
        QVERIFY(zero.joinAsPeer(a, "qu-zero", 0, 4000));
        QVERIFY(a.peer.isMasterTerminal());
    }

    void busyPortsMoveTheServerUp()
    {
        // Ten free ports in a row, the first nine then taken.
        quint16 base = 0;
        std::vector<std::unique_ptr<QTcpServer>> holders;
        for (int tries = 0; tries < 20 && !base; ++tries) {
            holders.clear();
            const quint16 candidate = quint16(20000 + QRandomGenerator::global()->bounded(30000));
            bool all = true;
            for (int i = 0; i < 10 && all; ++i) {
                auto holder = std::make_unique<QTcpServer>();
                all = holder->listen(QHostAddress::LocalHost, candidate + i);
                holders.push_back(std::move(holder));
            }
            if (all)
                base = candidate;
        }
        QVERIFY(base);
        holders.pop_back(); // the tenth is free again

        // The beacon is on here, announcing to the loopback broadcast address only.
        quint16 discovery = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            discovery = probe.localPort();
        }
        qunsetenv("VX4_BEACON_OFF");
        qputenv("VX4_BEACON_TARGETS", "127.255.255.255");
        qputenv("VX4_DISCOVERY_PORT", QByteArray::number(discovery));
        // Also when a check fails: the tests after this one run without a beacon.
        const auto beaconOff = qScopeGuard([] {
            qputenv("VX4_BEACON_OFF", "1");
            qunsetenv("VX4_BEACON_TARGETS");
            qunsetenv("VX4_DISCOVERY_PORT");
        });
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::AnyIPv4, discovery,
                              QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        {
            PointDbFixture db(PointDbFixture::Started);
            Terminal a(1, "aaa", POINT, base);
            a.peer.run();
            QCOMPARE(a.peer.serverPort(), quint16(base + 9));
            QVERIFY(a.peer.hasBeacon());
            QTRY_VERIFY(listener.hasPendingDatagrams());
            QByteArray datagram(int(listener.pendingDatagramSize()), '\0');
            listener.readDatagram(datagram.data(), datagram.size());
            QCOMPARE(datagram, "VQPEER:" + QByteArray::number(base + 9));
            FakeEnd fake;
            QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, 4000));
            QCOMPARE(fake.received.first().value("ws_port").toInt(), base + 9);
        }
        {
            auto holder = std::make_unique<QTcpServer>();
            QVERIFY(holder->listen(QHostAddress::LocalHost, base + 9));
            holders.push_back(std::move(holder));
            PointDbFixture db(PointDbFixture::Started);
            Terminal a(1, "aaa", POINT, base);
            LogCapture log;
            a.peer.run();
            const QList<LogCapture::Line> lines = log.lines();
            QVERIFY(std::any_of(lines.begin(), lines.end(), [](const LogCapture::Line &line) {
                return line.level == 3 && line.message == QLatin1String("[SYNC][WEBSOCKET] status=error atemt=10");
            }));
            QVERIFY(!a.peer.isListening());
            QVERIFY(!a.peer.hasBeacon());
            QVERIFY(!a.peer.isPinging());
        }
    }

    void aSilentConnectionIsClosedAtTheHandshakeTimeOut()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setHandshakeTimeout(200);
        a.peer.run();
        FakeEnd silent;
        QVERIFY(silent.open(a.url()));
        QVERIFY(silent.waitClosed());
        QCOMPARE(silent.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(silent.received.isEmpty());
    }

    // A message larger than a connection may carry closes that connection
    // alone, with one line; the server goes on accepting.
    void oversizedMessagesCloseOnlyTheirConnection_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("65 MiB from a registered peer") << true << qint64(65) * 1024 * 1024;
        QTest::newRow("2 MiB before any handshake") << false << qint64(2) * 1024 * 1024;
    }

    void oversizedMessagesCloseOnlyTheirConnection()
    {
        QFETCH(bool, registered);
        QFETCH(qint64, bytes);
        LinkedTerminal linked(1, "aaa", "qu-other", 3);
        QVERIFY(linked.linked);
        Terminal &a = linked.terminal;
        LogCapture log;
        FakeEnd big;
        if (registered) {
            QVERIFY(big.joinAsPeer(a, "qu-big", 2, freeTcpPort()));
            // Up to the limit a registered peer is heard: 2 MiB pass.
            QJsonObject padded = syncRequest("qu-big", "padded");
            padded.insert("pad", QString(2 * 1024 * 1024, QLatin1Char('x')));
            big.send(padded);
            QVERIFY(big.waitForMessages(2));
            QCOMPARE(big.received.at(1).value("request_id").toString(), QStringLiteral("padded"));
        } else {
            QVERIFY(big.open(a.url()));
        }
        big.socket.sendBinaryMessage(QByteArray(bytes, 'x')); // the limit counts every message
        QVERIFY(QTest::qWaitFor([&] { return big.socket.state() == QAbstractSocket::UnconnectedState; }, 30000));
        QCOMPARE(big.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=receive status=error reason=message-too-large").size(), 1);
        QTRY_COMPARE(a.peer.peerIds(), QStringList{"qu-other"});
        QCOMPARE(linked.other.socket.state(), QAbstractSocket::ConnectedState);
        FakeEnd next;
        QVERIFY(next.joinAsPeer(a, "qu-next", 4, freeTcpPort()));
    }

    // A link this terminal opens is held to the same small cap until the
    // other end has said who it is.
    void anOutgoingLinkIsCappedBeforeItsHandshake_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::newRow("2 MiB instead of a handshake") << qint64(2) * 1024 * 1024 << true;
        QTest::newRow("900 KiB instead of a handshake: ignored") << qint64(900) * 1024 << false;
    }

    void anOutgoingLinkIsCappedBeforeItsHandshake()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, closed);
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        LogCapture log;
        FakeServerEnd far;
        far.first = QString(bytes, QLatin1Char(' '));
        a.peer.onPeerDiscovered("127.0.0.1", far.port());
        QTRY_VERIFY(!far.received.isEmpty()); // the terminal's handshake
        if (closed) {
            QVERIFY(far.waitClosed());
            QCOMPARE(far.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
            QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=receive status=error reason=message-too-large").size(), 1);
        } else {
            QTest::qWait(300);
            QCOMPARE(far.socket->state(), QAbstractSocket::ConnectedState);
            far.socket->sendTextMessage(compact(peerHandshake("qu-far", 2, far.port())));
            QTRY_COMPARE(a.peer.peerIds(), QStringList{"qu-far"});
        }
        QCOMPARE(a.peer.peerIds().isEmpty(), closed);
    }

    // A remote that closes with "too much data" refused something of ours:
    // nothing of its was too large here, whatever kind of link it is.
    void aRemoteClosingForTooMuchDataIsNotReportedAsTooLarge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("registered peer") << "peer";
        QTest::newRow("handheld") << "handheld";
        QTest::newRow("before its handshake") << "pending";
    }

    void aRemoteClosingForTooMuchDataIsNotReportedAsTooLarge()
    {
        QFETCH(QString, kind);
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        LogCapture log;
        FakeEnd remote;
        if (kind == QLatin1String("peer")) {
            QVERIFY(remote.joinAsPeer(a, "qu-remote", 2, freeTcpPort()));
        } else {
            QVERIFY(remote.open(a.url()));
            if (kind == QLatin1String("handheld")) {
                remote.send(clientHandshake("wt-remote"));
                QTRY_COMPARE(a.peer.clientIds().size(), 1);
            }
        }
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        remote.socket.close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Received message is too big."));
        QVERIFY(remote.waitClosed());
        QTRY_VERIFY(!a.peer.isConnect());
        QTest::qWait(100);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=receive status=error reason=message-too-large").size(), 0);
    }

    // The switch that keeps the peer server off the network fails closed.
    void thePeerServerBindsWhereItIsTold_data()
    {
        QTest::addColumn<QByteArray>("bind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("warnings");
        QTest::newRow("not set: every IPv4 address") << QByteArray() << "0.0.0.0" << 0;
        QTest::newRow("loopback") << QByteArray("127.0.0.1") << "127.0.0.1" << 0;
        QTest::newRow("blanks around it") << QByteArray(" 127.0.0.1 ") << "127.0.0.1" << 0;
        QTest::newRow("no address: loopback") << QByteArray("not-an-address") << "127.0.0.1" << 1;
        QTest::newRow("a host name: loopback") << QByteArray("localhost.example") << "127.0.0.1" << 1;
        // Shorthand the system's parser takes: "0" would be every address.
        QTest::newRow("0: loopback, not every address") << QByteArray("0") << "127.0.0.1" << 1;
        QTest::newRow("127.1: loopback by the fallback") << QByteArray("127.1") << "127.0.0.1" << 1;
        QTest::newRow("one number: loopback") << QByteArray("3232235777") << "127.0.0.1" << 1;
        QTest::newRow("hexadecimal octet: loopback") << QByteArray("0x7f.0.0.1") << "127.0.0.1" << 1;
        QTest::newRow("octal octet: loopback") << QByteArray("010.0.0.1") << "127.0.0.1" << 1;
        QTest::newRow("octet over 255: loopback") << QByteArray("192.168.0.256") << "127.0.0.1" << 1;
        QTest::newRow("every IPv4 address written out") << QByteArray("0.0.0.0") << "0.0.0.0" << 0;
        QTest::newRow("a LAN address") << QByteArray("192.168.10.20") << "192.168.10.20" << 0;
        QTest::newRow("IPv6 loopback") << QByteArray("::1") << "::1" << 0;
    }

    void thePeerServerBindsWhereItIsTold()
    {
        QFETCH(QByteArray, bind);
        QFETCH(QString, address);
        QFETCH(int, warnings);
        const QByteArray before = qgetenv("VX4_PEER_BIND");
        auto restore = qScopeGuard([&] { qputenv("VX4_PEER_BIND", before); });
        if (bind.isNull())
            qunsetenv("VX4_PEER_BIND");
        else
            qputenv("VX4_PEER_BIND", bind);
        LogCapture log;
        QCOMPARE(WebSocketPeer::listenAddress().toString(), address);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] status=error reason=bad-peer-bind").size(), warnings);
        if (!warnings)
            return;
        // Listening as well: nothing but loopback is reached (only loopback
        // is listened on in a test).
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        QCOMPARE(a.peer.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
    }

    // Connections beyond either limit are closed at once, with one line
    // each: beyond the number waiting for their handshake, and beyond the
    // number registered. The others stay up and are served, and a place
    // given back is taken again.
    void connectionsBeyondTheLimitsAreClosed()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        LogCapture log;
        std::vector<std::unique_ptr<FakeEnd>> ends;
        for (int i = 0; i < WebSocketPeer::MaxPendingHandshakes; ++i) {
            ends.push_back(std::make_unique<FakeEnd>());
            QVERIFY(ends.back()->open(a.url()));
        }
        FakeEnd waitingSurplus;
        waitingSurplus.socket.open(a.url());
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=accept status=refused reason=too-many-pending").size(), 1);
        QVERIFY(waitingSurplus.waitClosed());

        // The waiting ones register, and the places they leave are taken
        // up to the registered limit.
        for (int i = 0; i < WebSocketPeer::MaxRegistered; ++i) {
            if (i >= WebSocketPeer::MaxPendingHandshakes) {
                ends.push_back(std::make_unique<FakeEnd>());
                QVERIFY(ends.back()->open(a.url()));
            }
            ends.at(i)->send(clientHandshake(QStringLiteral("wt-%1").arg(i)));
            QTRY_COMPARE(a.peer.clientIds().size(), i + 1);
        }
        FakeEnd registeredSurplus;
        QVERIFY(registeredSurplus.open(a.url()));
        registeredSurplus.send(peerHandshake("qu-surplus", 2, freeTcpPort()));
        QVERIFY(registeredSurplus.waitClosed());
        QCOMPARE(registeredSurplus.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(registeredSurplus.received.isEmpty());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=register status=refused reason=too-many-registered").size(), 1);
        QVERIFY(a.peer.peerIds().isEmpty());

        FakeEnd &first = *ends.front();
        first.send(syncRequest("wt-0", "s1"));
        QVERIFY(first.waitForMessages(1));
        QCOMPARE(first.received.first().value("status").toString(), QStringLiteral("ok"));
        for (const auto &end : ends)
            QCOMPARE(end->socket.state(), QAbstractSocket::ConnectedState);
        ends.back()->socket.close();
        QTRY_COMPARE(a.peer.clientIds().size(), WebSocketPeer::MaxRegistered - 1);
        FakeEnd next;
        QVERIFY(next.joinAsPeer(a, "qu-next", 2, freeTcpPort()));
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=accept").size(), 1);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=register status=").size(), 1);
    }

    // Past the budget, a connection whose message arrives is paused, not
    // closed: it reads nothing more while the message begun first goes on,
    // outlives Qt's own wait for an incomplete frame (5 s), and is read and
    // answered once that message is whole.
    void aConnectionOverTheBudgetIsPausedUntilThereIsRoom()
    {
        constexpr qsizetype KiB = 1024;
        constexpr qsizetype MiB = BudgetedTerminal::MiB;
        BudgetedTerminal t;
        Terminal &a = t.a;
        LogCapture log;
        RawWebSocket first, later;
        QVERIFY(t.attach(first, "wt-first", later));

        // 20 MiB held (as UTF-16) by a message whose frames keep coming.
        const QByteArray firstText = first.syncText("s-first", 11 * MiB);
        qsizetype sent = 10 * MiB;
        first.sendFrame(RawWebSocket::Text, false, firstText.left(sent));
        QTRY_VERIFY(a.peer.heldBytes() >= quint64(20 * MiB));
        // More than the network buffers between the two take; its copy and
        // the first one's fit in the budget together.
        later.sendFrame(RawWebSocket::Text, true, later.syncText("s-later", 12 * MiB));
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=paused reason=over-budget").size(), 1);
        QTest::qWait(200);
        const quint64 paused = a.peer.heldBytes();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 6500) {
            QTest::qWait(500);
            first.sendFrame(RawWebSocket::Continuation, false, firstText.mid(sent, KiB));
            sent += KiB;
            QVERIFY(later.isOpen());
            QVERIFY2(a.peer.heldBytes() <= paused + 64 * KiB, qPrintable(QString::number(a.peer.heldBytes())));
        }
        for (const QJsonObject &answer : later.answers())
            QVERIFY(answer.value("request_id").toString() != QLatin1String("s-later"));
        QVERIFY(log.messages("[SYNC][WEBSOCKET] op=hold status=resumed").isEmpty());

        first.sendFrame(RawWebSocket::Continuation, true, firstText.mid(sent));
        QCOMPARE(first.answer("s-first"), QStringLiteral("ok"));
        QCOMPARE(later.answer("s-later"), QStringLiteral("ok"));
        // Resumed once the first is whole (and paused again for a while when
        // its bytes pass the budget before the first is read, on busy cores).
        QVERIFY(!log.messages("[SYNC][WEBSOCKET] op=hold status=resumed").isEmpty());
        QVERIFY(first.isOpen() && later.isOpen());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error").size(), 0);
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
    }

    // A terminal's message goes before the handhelds' waiting ones: its
    // link carries the batches of all its handhelds, and the terminal
    // gives it up when its pings go unread for long.
    void aTerminalsMessageGoesBeforeWaitingHandhelds()
    {
        constexpr qsizetype MiB = BudgetedTerminal::MiB;
        BudgetedTerminal t;
        Terminal &a = t.a;
        FakeEnd peer;
        QVERIFY(peer.joinAsPeer(a, "qu-peer", 2, freeTcpPort()));
        LogCapture log;
        RawWebSocket first, later;
        QVERIFY(t.attach(first, "wt-first", later));

        const QByteArray firstText = first.syncText("s-first", 11 * MiB);
        first.sendFrame(RawWebSocket::Text, false, firstText.left(10 * MiB));
        QTRY_VERIFY(a.peer.heldBytes() >= quint64(20 * MiB));
        later.sendFrame(RawWebSocket::Text, true, later.syncText("s-later", 16 * MiB));
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=paused").size(), 1);
        RawWebSocket shape;
        shape.id = QStringLiteral("qu-peer");
        peer.socket.sendTextMessage(QString::fromUtf8(shape.syncText("s-peer", 16 * MiB)));
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=paused").size(), 2);

        first.sendFrame(RawWebSocket::Continuation, true, firstText.mid(10 * MiB));
        QCOMPARE(first.answer("s-first"), QStringLiteral("ok"));
        // "busy" here: its copies to the two others would pass the budget.
        QVERIFY(!later.answer("s-later").isEmpty());
        const QStringList resumed = log.messages("[SYNC][WEBSOCKET] op=hold status=resumed");
        QVERIFY(resumed.size() >= 2); // either may be paused again beside the other
        QVERIFY2(resumed.first().contains(QStringLiteral(":%1").arg(peer.socket.localPort())),
                 qPrintable(resumed.join('\n')));
        QVERIFY(a.peer.peerIds().contains("qu-peer"));
    }

    // A connection that sends one message after another takes its turn:
    // its next message waits behind those paused before it began, which
    // are read and answered while that message is still arriving. (The
    // copies of both syncs fit in the budget together, however they meet:
    // see queuedBytesAreAdmittedOnlyBesideThoseQueued.)
    void aSenderOfOneMessageAfterAnotherTakesItsTurn()
    {
        constexpr qsizetype KiB = 1024;
        constexpr qsizetype MiB = BudgetedTerminal::MiB;
        BudgetedTerminal t;
        Terminal &a = t.a;
        LogCapture log;
        RawWebSocket streaming, later;
        QVERIFY(t.attach(streaming, "wt-streaming", later));

        const QByteArray firstText = streaming.syncText("s-1", 11 * MiB);
        streaming.sendFrame(RawWebSocket::Text, false, firstText.left(10 * MiB));
        QTRY_VERIFY(a.peer.heldBytes() >= quint64(20 * MiB));
        later.sendFrame(RawWebSocket::Text, true, later.syncText("s-later", 12 * MiB));
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=paused").size(), 1);
        // The first message ends and a second one, of more than the budget
        // as text, begins and stays open.
        const QByteArray secondText = streaming.syncText("s-2", 13 * MiB);
        streaming.sendFrame(RawWebSocket::Continuation, true, firstText.mid(10 * MiB));
        streaming.sendFrame(RawWebSocket::Text, false, secondText.left(12 * MiB));
        QVERIFY(!streaming.answer("s-1").isEmpty());
        qsizetype sent = 12 * MiB;
        const bool answered = QTest::qWaitFor([&] {
            streaming.sendFrame(RawWebSocket::Continuation, false, secondText.mid(sent, KiB));
            sent += KiB;
            return !later.answer("s-later", 500).isEmpty();
        }, 30000);
        QVERIFY(answered);
        QCOMPARE(later.answer("s-later"), QStringLiteral("ok"));
        streaming.sendFrame(RawWebSocket::Continuation, true, secondText.mid(sent));
        QVERIFY(!streaming.answer("s-2").isEmpty());
        QVERIFY(streaming.isOpen() && later.isOpen());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error").size(), 0);
    }

    // What a request makes this terminal queue to send is admitted only
    // beside what is queued already: past the budget, the largest holder
    // of unsent bytes would be closed, a sender whose readers are still
    // taking what it was admitted for, or the asker. It is answered "busy"
    // instead, and nobody is closed.
    void queuedBytesAreAdmittedOnlyBesideThoseQueued_data()
    {
        QTest::addColumn<bool>("initDb");
        QTest::newRow("the copies of a sync") << false;
        QTest::newRow("an initDB answer") << true;
    }

    void queuedBytesAreAdmittedOnlyBesideThoseQueued()
    {
        QFETCH(bool, initDb);
        constexpr qsizetype MiB = BudgetedTerminal::MiB;
        BudgetedTerminal t;
        Terminal &a = t.a;
        if (initDb)
            QVERIFY(storeHalls(t.db, 200000)); // about 22 MiB as an answer
        LogCapture log;
        RawWebSocket first, stopped;
        QVERIFY(t.attach(first, "wt-first", stopped));
        stopped.stopReading();
        first.sendFrame(RawWebSocket::Text, true, first.syncText("s-first", 20 * MiB));
        QCOMPARE(first.answer("s-first", 30000), QStringLiteral("ok"));
        // Its copy waits for the reader that stopped, but what the kernel took.
        QVERIFY2(a.peer.heldBytes() >= quint64(8 * MiB), qPrintable(QString::number(a.peer.heldBytes())));

        RawWebSocket third;
        QVERIFY(third.attach(a.peer.serverPort(), "wt-third"));
        QTRY_COMPARE(a.peer.clientIds().size(), 3);
        if (initDb) {
            third.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", "wt-third"}, {"request_id", "s-third"},
                            {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
        } else {
            // One text for both others, a mebibyte more than the budget
            // leaves beside what is queued: within what one connection may
            // hold.
            const qsizetype size = qsizetype(24 * MiB - a.peer.heldBytes()) + MiB;
            third.sendFrame(RawWebSocket::Text, true, third.syncText("s-third", size));
        }
        QCOMPARE(third.answer("s-third", 60000), QStringLiteral("error"));
        QVERIFY(first.isOpen() && third.isOpen() && stopped.isOpen());
        QCOMPARE(a.peer.clientIds().size(), 3);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error").size(), 0);
        QCOMPARE(first.texts.size(), 1); // its own answer, no copy of the refused sync
    }

    // A sender that stops in the middle of its message while others wait
    // for room is closed with one line, as the one that holds the budget;
    // the paused one goes on and is answered.
    void aSenderThatStopsWhileOthersWaitIsClosed_data()
    {
        QTest::addColumn<bool>("fragmented");
        QTest::newRow("after a frame of an unfinished message") << true;
        QTest::newRow("in the middle of a frame") << false;
    }

    void aSenderThatStopsWhileOthersWaitIsClosed()
    {
        QFETCH(bool, fragmented);
        constexpr qsizetype MiB = BudgetedTerminal::MiB;
        BudgetedTerminal t(1000);
        Terminal &a = t.a;
        LogCapture log;
        RawWebSocket holder, later;
        QVERIFY(t.attach(holder, "wt-holder", later));

        // 20 MiB held, as the frames of a message or a frame's bytes.
        if (fragmented) {
            holder.sendFrame(RawWebSocket::Text, false, holder.syncText("s-holder", 10 * MiB));
        } else {
            holder.socket.write(RawWebSocket::header(RawWebSocket::Text, true, quint64(22 * MiB))
                                + QByteArray(20 * MiB, ' '));
        }
        QTRY_VERIFY(a.peer.heldBytes() >= quint64(20 * MiB));
        later.sendFrame(RawWebSocket::Text, true, later.syncText("s-later", 16 * MiB));
        QCOMPARE(later.answer("s-later"), QStringLiteral("ok"));
        QTRY_VERIFY(!holder.isOpen());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=paused").size(), 1);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error reason=over-budget").size(), 1);
        QTRY_COMPARE(a.peer.clientIds(), QStringList{"wt-later"});
        QVERIFY(later.isOpen());
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
    }

    // More large syncs at once than the budget holds, from several
    // handhelds: each is read whole in its turn and answered ("ok", or
    // "busy" where its copies to the others would pass the budget); none is
    // closed, however much the paused ones hold together.
    void largeSyncsPastTheBudgetAreAllAnswered()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setHeldBytesBudget(4 * MiB);
        a.peer.run();
        LogCapture log;
        const auto handhelds = meshAttach(4, a.peer.serverPort(), "wt-large");
        QCOMPARE(handhelds.size(), size_t(4));
        QTRY_COMPARE(a.peer.clientIds().size(), 4);
        for (const auto &handheld : handhelds)
            handheld->sendFrame(RawWebSocket::Text, true, handheld->syncText(handheld->id + "-s", 8 * MiB));
        for (const auto &handheld : handhelds) {
            const QString status = handheld->answer(handheld->id + "-s", 30000);
            QVERIFY2(status == QLatin1String("ok") || status == QLatin1String("error"), qPrintable(handheld->id));
            QVERIFY(handheld->isOpen());
        }
        QVERIFY(!log.messages("[SYNC][WEBSOCKET] op=hold status=paused").isEmpty());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error").size(), 0);
        QCOMPARE(a.peer.clientIds().size(), 4);
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
    }

    // The master passes a sync on to its other connections as one text
    // that their queues share: it is admitted by what that holds, once, not
    // as many times as there are readers, so a sync of half the byte budget
    // (more than the budget over the readers) gets in beside any number of
    // idle readers, every reader has it, and nothing is closed for it.
    void aTextSharedByManyLinksIsCountedOnce_data()
    {
        QTest::addColumn<int>("readers");
        QTest::newRow("3 readers") << 3;
        QTest::newRow("9 readers") << 9;
        QTest::newRow("40 readers") << 40;
    }

    void aTextSharedByManyLinksIsCountedOnce()
    {
        QFETCH(int, readers);
        constexpr qsizetype MiB = 1024 * 1024;
        constexpr qsizetype Budget = 8 * MiB;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setHeldBytesBudget(Budget);
        a.peer.run();
        LogCapture log;
        const auto handhelds = meshAttach(readers + 1, a.peer.serverPort(), "wt-shared");
        QCOMPARE(handhelds.size(), size_t(readers + 1));
        QTRY_COMPARE(a.peer.clientIds().size(), readers + 1);
        RawWebSocket &sender = *handhelds.back();
        QString status;
        QString id;
        int tries = 0;
        while (status != QLatin1String("ok") && tries < 5) {
            id = QStringLiteral("half-%1").arg(++tries);
            sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, Budget / 2));
            status = sender.answer(id, 30000);
            if (status != QLatin1String("ok"))
                QTest::qWait(200);
        }
        qInfo("%3d idle readers, a sync of %lld MiB (budget %lld MiB): \"%s\" after %d tries", readers,
              qint64(Budget / 2 / MiB), qint64(Budget / MiB), qPrintable(status), tries);
        QCOMPARE(status, QStringLiteral("ok"));
        for (int i = 0; i < readers; ++i) {
            RawWebSocket &reader = *handhelds.at(size_t(i));
            QVERIFY2(QTest::qWaitFor([&] { return !reader.texts.isEmpty() && reader.texts.last().size() >= Budget / 2; },
                                     30000),
                     qPrintable(reader.id));
        }
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=hold status=error").size(), 0);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=send status=error").size(), 0);
        QCOMPARE(a.peer.clientIds().size(), readers + 1);
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
    }

    // A peer taken for the master (terminal user id 0, as any device on
    // the network may claim) sends syncs back to back (a few rows padded
    // with blanks), far more than the account holds. They are never
    // refused, but the link is read no further while those that came wait
    // to be stored (one line), so what they cost here stays within the
    // account and what the socket reads at once when it goes on (at most
    // what the kernel buffers for it), not what the master sends; every
    // batch is stored and answered in the end, and the link stays.
    void theMastersBatchesWaitInItsLinkWhileTheyDoNotFit()
    {
        constexpr qsizetype KiB = 1024;
        constexpr qsizetype MiB = 1024 * KiB;
        constexpr int Batches = 192;
        constexpr qsizetype BatchBytes = MiB;
        constexpr quint64 Work = 6 * MiB;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(5, "aaa");
        a.peer.setWorkBudget(Work);
        a.peer.run();
        LogCapture log;
        RawWebSocket master;
        QVERIFY(master.open(a.peer.serverPort()));
        master.id = QStringLiteral("qu-master");
        master.sendText(peerHandshake(master.id, 0, freeTcpPort()));
        QTRY_VERIFY(!a.peer.isMasterTerminal());

        quint64 peak = 0;
        QTimer sample;
        sample.setInterval(1);
        QObject::connect(&sample, &QTimer::timeout, &sample, [&] { peak = qMax(peak, a.peer.workBytes()); });
        sample.start();
        qint64 rows = 0;
        quint64 cost = 0;
        for (int i = 0; i < Batches; ++i) {
            const QString id = QStringLiteral("flood-%1").arg(i);
            QByteArray batch = RawWebSocket::denseRows(id, 50 * 63);
            batch.append(QByteArray(BatchBytes - batch.size(), ' '));
            rows += batch.count("uuid");
            master.sendRows(id, batch);
            cost = qMax(cost, WebSocketEnvelope::read(R"({"type":"request","cmd":"sync","payload":{"data":{"order":)"
                                                      + batch + "}}}")
                                  .parsedCost());
        }
        // TCP holds the rest of the flood in the master's socket meanwhile.
        QTRY_VERIFY(!log.messages("[SYNC][WEBSOCKET] op=hold status=paused reason=not-stored").isEmpty());
        for (int i = 0; i < Batches; ++i)
            QCOMPARE(master.answer(QStringLiteral("flood-%1").arg(i), 120000), QStringLiteral("ok"));
        sample.stop();
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toLongLong(), rows);
        qInfo("%d batches of %lld KiB (%lld KiB each parsed) from the master: at most %lld KiB of work "
              "held, against an account of %lld KiB",
              Batches, qint64(BatchBytes / KiB), qint64(cost / KiB), qint64(peak / KiB), qint64(Work / KiB));
        // The account, and what the socket reads at once before the link
        // is held back: the kernel's receive buffer at its largest, held
        // here as UTF-16, and a few syncs being read and stored.
        QFile rmem(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
        const QList<QByteArray> sizes = rmem.open(QIODevice::ReadOnly) ? rmem.readAll().simplified().split(' ')
                                                                        : QList<QByteArray>();
        const quint64 kernel = sizes.size() == 3 ? sizes.last().toULongLong() : quint64(6 * MiB);
        const quint64 bound = Work + 2 * kernel + 8 * cost;
        QVERIFY2(peak <= bound, qPrintable(QStringLiteral("%1 KiB over %2 KiB").arg(peak / KiB).arg(bound / KiB)));
        QVERIFY(master.isOpen());
        QCOMPARE(a.peer.peerIds(), QStringList{master.id});
        QTRY_COMPARE(a.peer.workBytes(), quint64(0));
        QVERIFY(!log.messages("[SYNC][WEBSOCKET] op=hold status=resumed").isEmpty());
    }

    // On the master, a terminal that holds its link back (it stores what
    // came on it) is not closed as a reader that stopped: its own pings
    // tell it is there, and what waits for it counts for the senders, who
    // hear "busy" once it fills the budget. It misses no pong past the
    // held link's time after its last pong as long as what waited here to
    // be sent to it gives it more. One that also falls silent is closed
    // for the pongs it misses. Like a terminal of this system, it answered
    // what it stored before (only such a terminal is waited for).
    void aTerminalHoldingItsLinkBackIsNotClosed()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        constexpr int TickMs = 1000;
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        Terminal &a = m.a;
        RawWebSocket &follower = m.peer;
        a.peer.setHeldBytesBudget(16 * MiB);
        a.peer.setUnsentCap(2 * MiB);
        a.peer.setDrainCheck(100);
        // A second, and ten more per MiB of the oldest sync it has to answer.
        a.peer.setHeldLinkPatience(1000, 10000);
        LogCapture log;
        RawWebSocket sender;
        QVERIFY(sender.attach(a.peer.serverPort(), "wt-sender"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        sender.sendFrame(RawWebSocket::Text, true, sender.syncText("stored"));
        QTRY_COMPARE(follower.texts.size(), 2);
        follower.sendText(okResponse(follower.id, sender.id, "stored"));
        QTRY_COMPARE(a.peer.unansweredSyncs(follower.id), 0);
        follower.stopReading();

        QString status;
        for (int i = 0; i < 64 && status != QLatin1String("error"); ++i) {
            const QString id = QStringLiteral("s-%1").arg(i);
            sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, MiB));
            status = sender.answer(id);
        }
        QCOMPARE(status, QStringLiteral("error"));
        // Its copies wait for a terminal that does not read: bytes the
        // terminal has queued to send, not what this device holds.
        QCOMPARE(sender.answers().last().value("error_description").toString(), WebSocketMessages::terminalBusyText());
        QWebSocket *link = terminalEndOf<QWebSocket>(a.peer, follower.socket.localPort());
        QVERIFY(link);
        QVERIFY2(link->bytesToWrite() >= 2 * MiB, qPrintable(QString::number(link->bytesToWrite())));
        // Past the second by far, each tick a second after a ping of its
        // own, ten checks of the cap between two ticks.
        for (int tick = 1; tick <= 5; ++tick) {
            follower.sendFrame(RawWebSocket::Ping, true, {});
            QTest::qWait(TickMs);
            a.peer.pingAllPeers();
        }
        QCOMPARE(a.peer.peerIds(), QStringList{follower.id});
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=send status=error reason=unsent-over-cap").size(), 0);

        // Silent from now on: the tick after the one that heard it last is
        // its second missed pong, the next one its third.
        a.peer.pingAllPeers();
        QCOMPARE(a.peer.peerIds(), QStringList{follower.id});
        a.peer.pingAllPeers();
        QCOMPARE(log.messages(m.closing()).size(), 1);
        QTRY_COMPARE(a.peer.peerIds(), QStringList());
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=send status=error reason=unsent-over-cap").size(), 0);
        sender.sendFrame(RawWebSocket::Text, true, sender.syncText("after", MiB));
        QCOMPARE(sender.answer("after"), QStringLiteral("ok"));
    }

    // A message that Qt abandons (the connection breaks the protocol in its
    // middle) leaves the budget as its connection closes.
    void anAbandonedMessageLeavesTheBudget_data()
    {
        QTest::addColumn<quint8>("opcode");
        QTest::newRow("a new message where its next frame belongs") << RawWebSocket::Text;
        QTest::newRow("a binary frame where its next frame belongs") << quint8(0x2);
    }

    void anAbandonedMessageLeavesTheBudget()
    {
        QFETCH(quint8, opcode);
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setHandshakeTimeout(60000); // nothing is released by a timer meanwhile
        a.peer.run();
        RawWebSocket breaking;
        QVERIFY(breaking.attach(a.peer.serverPort(), "wt-breaking"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        breaking.sendFrame(RawWebSocket::Text, false, breaking.syncText("s-broken", 512 * 1024));
        QTRY_VERIFY(a.peer.heldBytes() >= quint64(1024 * 1024));
        breaking.sendFrame(opcode, true, "x");
        QTRY_VERIFY(!breaking.isOpen());
        QCOMPARE(a.peer.heldBytes(), quint64(0));
        QTRY_VERIFY(a.peer.clientIds().isEmpty());
    }

    // Qt 6.4 reports a refused attempt as a disconnection first and the
    // error second; the attempt still gets its "host:port" target.
    void aRefusedDiscoveredPeerIsTriedAgain()
    {
        const quint16 closed = freeTcpPort();
        QWebSocket probe;
        QStringList order;
        connect(&probe, &QWebSocket::disconnected, this, [&] { order << "disconnected"; });
        connect(&probe, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [&] { order << "error"; });
        probe.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(closed)));
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{"disconnected", "error"}));

        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        a.peer.onPeerDiscovered("127.0.0.1", closed);
        const QString key = QStringLiteral("127.0.0.1:%1").arg(closed);
        QTRY_COMPARE(a.peer.reconnectKeys(), QStringList{key});
        QVERIFY(a.peer.isReconnecting());
        QTest::qWait(100);
        QCOMPARE(a.peer.reconnectKeys(), QStringList{key});
    }

    void stopEndsEverythingQuietly()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
        FakeEnd handheld;
        QVERIFY(handheld.open(a.url()));
        handheld.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        FakeEnd pending;
        QVERIFY(pending.open(a.url()));
        FakeEnd lost;
        QVERIFY(lost.joinAsPeer(a, "qu-lost", 3, freeTcpPort()));
        lost.socket.close();
        QTRY_COMPARE(a.peer.reconnectKeys(), QStringList{"qu-lost"});

        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        QSignalSpy connected(&a.peer, &WebSocketPeer::connectedChanged);
        a.peer.stop();
        QVERIFY(fake.waitClosed());
        QVERIFY(handheld.waitClosed());
        QVERIFY(pending.waitClosed());
        QCOMPARE(fake.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QCOMPARE(gone.size(), 0);
        QCOMPARE(connected.size(), 0);
        QTRY_VERIFY(a.peer.findChildren<QWebSocket *>().isEmpty());
        QVERIFY(!a.peer.isConnect());
        QVERIFY(!a.peer.isPinging());
        QVERIFY(!a.peer.isReconnecting());
        QVERIFY(a.peer.reconnectKeys().isEmpty());
    }
};

// Routing of requests and responses.
class TestWebSocketPeerRouting : public QObject
{
    Q_OBJECT
private slots:
    void theMasterRelaysSyncOnlyAndForwardsResponses()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        FakeEnd two;
        FakeEnd three;
        FakeEnd handheld;
        QVERIFY(two.joinAsPeer(a, "qu-two", 2, freeTcpPort()));
        QVERIFY(three.joinAsPeer(a, "qu-three", 3, freeTcpPort()));
        QVERIFY(handheld.open(a.url()));
        handheld.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        QVERIFY(a.peer.isMasterTerminal());
        QSignalSpy synced(&a.peer, &WebSocketPeer::syncFinished);

        // Not relayed: an initDB request (answered to its sender only), a
        // message carrying this terminal's own id, a heartbeat.
        two.send({{"type", "request"}, {"cmd", "initDB"}, {"from", "qu-two"}, {"request_id", "i1"},
                  {"payload", QJsonObject{{"tables", QJsonArray()}}}});
        two.send(syncRequest(a.peer.localId(), "own"));
        two.send({{"type", "request"}, {"cmd", "heartbeat"}, {"from", "qu-two"}, {"request_id", "h1"}});
        // A response for another terminal is forwarded there, not handled
        // here; a handheld's goes nowhere, whoever it claims to be.
        two.send(okResponse("qu-two", "qu-three", "r1"));
        handheld.send(okResponse("qu-two", "qu-three", "r2"));
        const QJsonObject sync = syncRequest("qu-two", "s1");
        two.send(sync);

        // Two sent the response before the sync on one link, so the
        // forwarded response reaches three before the relayed sync: once
        // the sync is there, a response that was not forwarded is missing.
        QVERIFY(QTest::qWaitFor([&] { return three.received.contains(sync); }, PatienceMs));
        QVERIFY2(three.received.size() == 3 && three.received.at(1) == okResponse("qu-two", "qu-three", "r1"),
                 "the response to qu-three was not forwarded (the relayed sync came without it)");
        QCOMPARE(three.received.at(2), sync);
        QVERIFY(handheld.waitForMessages(1));
        QCOMPARE(handheld.received.at(0), sync);
        QVERIFY(two.waitForMessages(3)); // handshake, then the initDB and sync answers in either order
        QStringList answered;
        for (const QJsonObject &answer : two.received.mid(1)) {
            QCOMPARE(answer.value("type").toString(), QStringLiteral("response"));
            answered.append(answer.value("cmd").toString());
        }
        answered.sort();
        QCOMPARE(answered, (QStringList{"initDB", "sync"}));
        QTest::qWait(100);
        QCOMPARE(two.received.size(), 3); // never its own request back
        QCOMPARE(three.received.size(), 3);
        // A terminal's answer to the sync relayed to it goes on to the
        // sender it names too, beside what the master did with it.
        // A response that answers nothing here, sent after it, goes on
        // behind it: once that one is there, the answer is missing.
        three.send(okResponse("qu-three", "qu-two", "s1"));
        const QJsonObject after = okResponse("qu-three", "qu-two", "r3");
        three.send(after);
        QVERIFY(QTest::qWaitFor([&] { return two.received.contains(after); }, PatienceMs));
        QVERIFY2(two.received.size() == 5 && two.received.at(3) == okResponse("qu-three", "qu-two", "s1"),
                 "qu-three's answer to the sync relayed to it did not go on to qu-two");
        QCOMPARE(synced.size(), 0);
    }

    // An initDB or a runFlow is answered on the connection it came on, and
    // refused with one line when its "from" is not the id registered on
    // that connection: nothing goes to the connection it names, not even a
    // whole table answer or a flow run in its name. A handheld registered
    // under a peer's id is answered on its own link, not the peer's.
    void answersGoBackOnTheConnectionThatAsked_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("status");
        QTest::newRow("initDB in another handheld's name") << "initDB" << "wt-asker" << "wt-other" << "error";
        QTest::newRow("initDB in a peer's name") << "initDB" << "wt-asker" << "qu-peer" << "error";
        QTest::newRow("runFlow in another handheld's name") << "runFlow" << "wt-asker" << "wt-other" << "error";
        QTest::newRow("runFlow in a peer's name") << "runFlow" << "wt-asker" << "qu-peer" << "error";
        QTest::newRow("initDB of a handheld under a peer's id") << "initDB" << "qu-peer" << "qu-peer" << "ok";
        QTest::newRow("runFlow of a handheld under a peer's id") << "runFlow" << "qu-peer" << "qu-peer" << "ok";
    }

    void answersGoBackOnTheConnectionThatAsked()
    {
        QFETCH(QString, cmd);
        QFETCH(QString, asker);
        QFETCH(QString, from);
        QFETCH(QString, status);
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        QSignalSpy flows(&a.peer, &WebSocketPeer::runFlow);
        QObject::connect(&a.peer, &WebSocketPeer::runFlow, &a.peer,
                         [](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
            promise->start();
            promise->addResult(FlowResult());
            promise->finish();
        });
        FakeEnd peer;
        QVERIFY(peer.joinAsPeer(a, "qu-peer", 2, freeTcpPort()));
        FakeEnd other;
        QVERIFY(other.open(a.url()));
        other.send(clientHandshake("wt-other"));
        FakeEnd asking;
        QVERIFY(asking.open(a.url()));
        asking.send(clientHandshake(asker));
        QTRY_COMPARE(a.peer.clientIds().size(), 2);
        LogCapture log;

        QJsonObject request{{"type", "request"}, {"cmd", cmd}, {"from", from}, {"request_id", "q1"}};
        if (cmd == QLatin1String("initDB"))
            request.insert("payload", QJsonObject{{"tables", QJsonArray{"config", "hall"}}});
        else
            request.insert("flow_name", "reset_selected_order");
        asking.send(request);
        QVERIFY(asking.waitForMessages(1));
        const QJsonObject answer = asking.received.first();
        QCOMPARE(answer.value("type").toString(), QStringLiteral("response"));
        QCOMPARE(answer.value("cmd").toString(), cmd);
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("q1"));
        QCOMPARE(answer.value("status").toString(), status);
        const bool refused = status == QLatin1String("error");
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=request status=refused reason=not-the-sender").size(),
                 refused ? 1 : 0);
        QCOMPARE(flows.size(), !refused && cmd == QLatin1String("runFlow") ? 1 : 0);
        if (!refused && cmd == QLatin1String("initDB"))
            QVERIFY(answer.value("payload").toObject().contains("hall"));

        // A broadcast goes to every link after anything sent before it: once
        // it is there, nothing else came.
        a.peer.forceSync();
        QVERIFY(peer.waitForMessages(2));
        QVERIFY(other.waitForMessages(1));
        QVERIFY(asking.waitForMessages(2));
        QCOMPARE(peer.received.at(1).value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(other.received.size(), 1);
        QCOMPARE(other.received.first().value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(asking.received.size(), 2);
    }

    // A terminal that is not the master passes a sync from anyone but its
    // master on to the master under its own request id and "from", naming
    // its sender's device (a handheld's registered id) in a key of its own,
    // the rows unchanged, as a master built to the protocol answers any
    // terminal, and one that counts by device counts it for that device; the sender hears the master's result under its own id, or
    // "error" when that cannot come. An answer to the passed-on request from
    // any other connection is ignored with one line.
    void aPassedOnSyncTakesTheMastersAnswer_data()
    {
        QTest::addColumn<bool>("fromHandheld");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        for (const bool handheld : {true, false}) {
            const char *sender = handheld ? "handheld: " : "terminal taking this one for the master: ";
            QTest::addRow("%smaster answers ok", sender) << handheld << "ok" << "ok" << "" << "";
            QTest::addRow("%smaster answers error", sender)
                << handheld << "error" << "error" << "Журнал недоступен" << "disk full";
        }
        // The master counts each device behind this terminal on its own.
        QTest::newRow("master busy for the device's room: the device's room is named")
            << true << "busy" << "error" << WebSocketMessages::busyMessage() << WebSocketMessages::deviceBusyText();
        QTest::newRow("master lost before answering")
            << true << "lost" << "error" << "Нет связи с главным терминалом" << "";
        QTest::newRow("master link replaced by the duplicate rule")
            << true << "replaced" << "error" << "Нет связи с главным терминалом" << "";
        QTest::newRow("master never answers") << false << "silent" << "error" << "Главный терминал не ответил" << "";
    }

    void aPassedOnSyncTakesTheMastersAnswer()
    {
        QFETCH(bool, fromHandheld);
        QFETCH(QString, master);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(QString, description);
        LinkedTerminal linked(5, "bbb", "qu-three", 3);
        QVERIFY(linked.linked);
        Terminal &b = linked.terminal;
        // Only the master that never answers is waited for so briefly (nothing
        // added for what it stores first): a replaced link is told as such
        // however long a busy machine takes to replace it.
        if (master == QLatin1String("silent"))
            b.peer.setPassOnTimeout(500, 0);
        FakeEnd &three = linked.other;
        QVERIFY(!b.peer.isMasterTerminal());
        FakeEnd sender;
        const QString senderId = fromHandheld ? "wt-h1" : "qu-seven";
        if (fromHandheld) {
            QVERIFY(sender.open(b.url()));
            sender.send(clientHandshake(senderId));
            QTRY_COMPARE(b.peer.clientIds(), QStringList{senderId});
        } else {
            QVERIFY(sender.joinAsPeer(b, senderId, 7, freeTcpPort()));
        }
        const qsizetype heard = sender.received.size();
        FakeEnd forger;
        QVERIFY(forger.joinAsPeer(b, "qu-nine", 9, freeTcpPort()));
        LogCapture log;

        const QJsonObject order{{"uuid", "o-h1"}, {"updated_at", 1}, {"number", "7"}};
        const QJsonObject sync = syncRequest(senderId, "s1", {{"order", QJsonArray{order}}});
        sender.send(sync);
        QVERIFY(three.waitForMessages(2));
        const QJsonObject passed = three.received.at(1);
        QCOMPARE(passed.value("type").toString(), QStringLiteral("request"));
        QCOMPARE(passed.value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(passed.value("from").toString(), b.peer.localId());
        QCOMPARE(passed.value("device").toString(), senderId);
        const QString ownId = passed.value("request_id").toString();
        QVERIFY(!ownId.isEmpty() && ownId != QLatin1String("s1"));
        QCOMPARE(passed.value("payload").toObject(), sync.value("payload").toObject());
        QTRY_COMPARE(linked.db.scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-h1'").toInt(), 1);

        // The right id in the master's name, on the wrong link.
        forger.send(okResponse("qu-three", b.peer.localId(), ownId));
        QTRY_COMPARE(log.messages("[SYNC][WEBSOCKET] op=sync status=ignored reason=not-the-master-link").size(), 1);
        QTest::qWait(100);
        QCOMPARE(sender.received.size(), heard); // nothing before the master's answer

        if (master == QLatin1String("ok")) {
            three.send(okResponse("qu-three", b.peer.localId(), ownId));
        } else if (master == QLatin1String("error") || master == QLatin1String("busy")) {
            QJsonObject refused = okResponse("qu-three", b.peer.localId(), ownId, "error");
            refused.insert("error_message", message);
            refused.insert("error_description",
                           master == QLatin1String("busy") ? WebSocketMessages::deviceBusyText() : description);
            three.send(refused);
        } else if (master == QLatin1String("lost")) {
            three.socket.abort();
        } else if (master == QLatin1String("replaced")) {
            // "qu-bbb" sorts before "qu-three": its own outgoing link wins.
            FakeServerEnd again;
            again.handshake = peerHandshake("qu-three", 3, again.port());
            b.peer.onPeerDiscovered("127.0.0.1", again.port());
            QVERIFY(three.waitClosed());
            QTRY_VERIFY(b.peer.isOutgoing("qu-three"));
        }
        QVERIFY(sender.waitForMessages(heard + 1));
        const QJsonObject answer = sender.received.at(heard);
        QCOMPARE(answer.value("type").toString(), QStringLiteral("response"));
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("s1"));
        QCOMPARE(answer.value("to").toString(), senderId);
        QCOMPARE(answer.value("from").toString(), b.peer.localId());
        QCOMPARE(answer.value("status").toString(), status);
        QCOMPARE(answer.value("error_message").toString(), message);
        QCOMPARE(answer.value("error_description").toString(), description);
        QTest::qWait(100);
        QCOMPARE(sender.received.size(), heard + 1);
        QVERIFY(b.peer.passedOnRequestIds().isEmpty());
    }

    // A master built to the protocol answers a sync by name: to its "from",
    // on the connection registered under that id, and drops an answer that
    // names none. Every handheld behind this terminal hears its "ok", and
    // each passed-on sync names its own device.
    void aMasterAnsweringByNameOnlyAnswersEveryHandheld()
    {
        FollowerWithHandheld f;
        QVERIFY(f.attached);
        FakeEnd second;
        FakeEnd third;
        QVERIFY(f.attachAnother(second, "wt-h2"));
        QVERIFY(f.attachAnother(third, "wt-h3"));
        // What the master knows by name: only the terminal on its link.
        QStringList devices;
        QStringList froms;
        QObject::connect(&f.three.socket, &QWebSocket::textMessageReceived, &f.three.socket, [&](const QString &text) {
            const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
            if (request.value("type") != QJsonValue("request") || request.value("cmd") != QJsonValue("sync"))
                return;
            devices.append(request.value("device").toString());
            const QString from = request.value("from").toString();
            froms.append(from);
            if (from == f.b.peer.localId())
                f.three.send(okResponse("qu-three", from, request.value("request_id").toString()));
        });
        const QList<QPair<FakeEnd *, QString>> handhelds{{&f.handheld, "wt-h1"}, {&second, "wt-h2"}, {&third, "wt-h3"}};
        for (const auto &[handheld, id] : handhelds) {
            const QJsonObject order{{"uuid", "o-" + id}, {"updated_at", 1}, {"number", "1"}};
            handheld->send(syncRequest(id, "s-" + id, {{"order", QJsonArray{order}}}));
        }
        // A sync in any other name goes unanswered by such a master.
        QVERIFY(QTest::qWaitFor([&] { return froms.size() >= handhelds.size(); }, PatienceMs));
        QCOMPARE(froms, QStringList(handhelds.size(), f.b.peer.localId()));
        for (const auto &[handheld, id] : handhelds) {
            QVERIFY2(handheld->waitForMessages(1), qPrintable(id));
            QCOMPARE(handheld->received.first().value("request_id").toString(), "s-" + id);
            QCOMPARE(handheld->received.first().value("status").toString(), QStringLiteral("ok"));
        }
        devices.sort();
        QCOMPARE(devices, (QStringList{"wt-h1", "wt-h2", "wt-h3"}));
    }

    // A master answers a batch once it stored it, which takes longer the
    // larger the batch: a follower waits for that answer the longer, so a
    // large batch still being stored is not answered "error" on time alone.
    void aLargePassedOnSyncWaitsLongerForTheMaster()
    {
        LinkedTerminal linked(5, "bbb", "qu-three", 3);
        QVERIFY(linked.linked);
        Terminal &b = linked.terminal;
        b.peer.setPassOnTimeout(300, 10000); // 300 ms, and 10 s more a MiB
        FakeEnd &three = linked.other;
        FakeEnd sender;
        QVERIFY(sender.open(b.url()));
        sender.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(b.peer.clientIds(), QStringList{"wt-h1"});
        const qsizetype heard = sender.received.size();
        const QJsonArray rows = QJsonDocument::fromJson(RawWebSocket::denseRows("waits", 2 << 20)).array();
        sender.send(syncRequest("wt-h1", "large", {{"order", rows}}));
        QTRY_VERIFY_WITH_TIMEOUT(three.received.size() >= 2, 30000);
        const QString ownId = three.received.at(1).value("request_id").toString();
        QTest::qWait(1500); // well past the time a small batch waits
        QCOMPARE(sender.received.size(), heard);
        three.send(okResponse("qu-three", b.peer.localId(), ownId));
        QVERIFY(sender.waitForMessages(heard + 1));
        QCOMPARE(sender.received.at(heard).value("status").toString(), QStringLiteral("ok"));
    }

    // A follower holding its master link back (a batch from the master
    // that takes half its account waits for the writer turn, which this
    // test holds) cannot read the master's answers meanwhile: a sync it
    // passed on then does not use up its wait, and hears the master's "ok"
    // once the link is read again, though the hold lasted longer than the
    // whole wait.
    void aPassedOnSyncDoesNotWaitOutAHoldOfItsMasterLink()
    {
        constexpr quint64 KiB = 1024;
        LinkedTerminal linked(5, "bbb", "qu-three", 3);
        QVERIFY(linked.linked);
        Terminal &b = linked.terminal;
        b.peer.setPassOnTimeout(1000, 0);
        b.peer.setWorkBudget(1024 * KiB);
        FakeEnd &three = linked.other;
        FakeEnd sender;
        QVERIFY(sender.open(b.url()));
        sender.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(b.peer.clientIds(), QStringList{"wt-h1"});
        const qsizetype heard = sender.received.size();
        const qsizetype passedBefore = three.received.size();
        {
            const ReceivedWriteTurn hold;
            const QJsonArray rows = QJsonDocument::fromJson(RawWebSocket::denseRows("from-three", 64 * KiB)).array();
            three.send(syncRequest("qu-three", "m1", {{"order", rows}}));
            QTRY_VERIFY(b.peer.workBytes() > 512 * KiB);
            const QJsonObject order{{"uuid", "o-held"}, {"updated_at", 1}, {"number", "8"}};
            sender.send(syncRequest("wt-h1", "s1", {{"order", QJsonArray{order}}}));
            QVERIFY(QTest::qWaitFor([&] {
                for (qsizetype i = passedBefore; i < three.received.size(); ++i) {
                    if (three.received.at(i).value("cmd") == QJsonValue("sync"))
                        return true;
                }
                return false;
            }, 5000));
            const QString ownId = three.received.last().value("request_id").toString();
            QVERIFY(b.peer.passedOnRequestIds().contains(ownId));
            QTest::qWait(200); // the hold is in place: the answer stays unread
            three.send(okResponse("qu-three", b.peer.localId(), ownId));
            QTest::qWait(2500); // past the whole wait
            QCOMPARE(sender.received.size(), heard);
        }
        QVERIFY(sender.waitForMessages(heard + 1));
        QCOMPARE(sender.received.at(heard).value("request_id").toString(), QStringLiteral("s1"));
        QCOMPARE(sender.received.at(heard).value("status").toString(), QStringLiteral("ok"));
    }

    // A sync passed on waits for the master's answer, which a follower
    // holding its master link cannot read meanwhile: it holds none of its
    // sender's requests in work, so a handheld sending more syncs than it
    // may have in work is admitted, each passed on, and hears the master's
    // answer to every one.
    void passedOnSyncsHoldNoneOfTheSendersRequests()
    {
        constexpr int Syncs = 2 * WebSocketJobLimiter::MaxJobs + 1;
        FollowerWithHandheld f;
        QVERIFY(f.attached);
        FakeEnd &three = f.three;
        FakeEnd &sender = f.handheld;
        const qsizetype passedBefore = three.received.size();
        for (int i = 0; i < Syncs; ++i) {
            const QJsonObject order{{"uuid", QStringLiteral("o-%1").arg(i)}, {"updated_at", 1}};
            sender.send(syncRequest("wt-h1", QStringLiteral("s%1").arg(i), {{"order", QJsonArray{order}}}));
        }
        QTRY_COMPARE(three.received.size(), passedBefore + Syncs);
        QCOMPARE(sender.received.size(), 0); // none refused, none answered before the master
        for (qsizetype i = passedBefore; i < three.received.size(); ++i)
            three.send(okResponse("qu-three", f.b.peer.localId(), three.received.at(i).value("request_id").toString()));
        QVERIFY(sender.waitForMessages(Syncs));
        for (const QJsonObject &answer : std::as_const(sender.received))
            QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
    }

    // A handheld flooding a follower with tiny syncs while the master's
    // answers do not come (as while the follower holds its master link):
    // no more of them wait for the master than one device may have passed
    // on; the rest hear "busy" for the device's room at once and are not
    // passed on, while another handheld's sync still is. Once the master
    // answers, every one passed on hears its "ok", and the device is
    // admitted again.
    void aFloodOfPassedOnSyncsStaysWithinItsDevicesBound()
    {
        constexpr int Bound = WebSocketJobLimiter::MaxPassedOn;
        constexpr int Flood = Bound + 40;
        FollowerWithHandheld f;
        QVERIFY(f.attached);
        FakeEnd other;
        QVERIFY(f.attachAnother(other, "wt-h2"));
        const auto tiny = [](const QString &from, const QString &id, const QString &device = QString()) {
            QJsonObject sync = syncRequest(from, id, {{"order", QJsonArray{QJsonObject{{"uuid", id}, {"updated_at", 1}}}}});
            if (!device.isEmpty())
                sync.insert("device", device);
            return sync;
        };
        // The syncs the master was sent, by the first sender's row.
        const auto passedOn = [&](const QString &prefix) {
            QStringList rows;
            for (const QJsonObject &message : std::as_const(f.three.received)) {
                const QJsonArray orders =
                    message.value("payload").toObject().value("data").toObject().value("order").toArray();
                const QString uuid = orders.isEmpty() ? QString() : orders.first().toObject().value("uuid").toString();
                if (uuid.startsWith(prefix))
                    rows.append(uuid);
            }
            return rows;
        };
        for (int i = 0; i < Flood; ++i)
            f.handheld.send(tiny("wt-h1", QStringLiteral("f%1").arg(i)));
        // Each one handled: passed on, or answered.
        QVERIFY(QTest::qWaitFor([&] { return passedOn("f").size() + f.handheld.received.size() >= Flood; },
                                PatienceMs));
        other.send(tiny("wt-h2", "other"));
        QTRY_COMPARE(passedOn("other").size(), 1);
        QCOMPARE(passedOn("f").size(), Bound);
        QCOMPARE(f.b.peer.passedOnRequestIds().size(), Bound + 1);
        QCOMPARE(f.handheld.received.size(), Flood - Bound);
        for (int i = 0; i < Flood - Bound; ++i) {
            const QJsonObject &answer = f.handheld.received.at(i);
            QCOMPARE(answer.value("request_id").toString(), QStringLiteral("f%1").arg(Bound + i));
            QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
            QCOMPARE(answer.value("error_description").toString(), WebSocketMessages::deviceBusyText());
            QCOMPARE(answer.value("error_message").toString(), WebSocketMessages::busyMessage());
        }

        const qsizetype refused = f.handheld.received.size();
        for (const QJsonObject &message : std::as_const(f.three.received)) {
            if (message.value("cmd") == QJsonValue("sync"))
                f.three.send(okResponse("qu-three", f.b.peer.localId(), message.value("request_id").toString()));
        }
        QVERIFY(f.handheld.waitForMessages(Flood));
        for (qsizetype i = refused; i < f.handheld.received.size(); ++i)
            QCOMPARE(f.handheld.received.at(i).value("status").toString(), QStringLiteral("ok"));
        QVERIFY(other.waitForMessages(1));
        QCOMPARE(other.received.first().value("status").toString(), QStringLiteral("ok"));
        QTRY_VERIFY(f.b.peer.passedOnRequestIds().isEmpty());
        f.handheld.send(tiny("wt-h1", "after"));
        QTRY_COMPARE(passedOn("after").size(), 1);
    }

    // Repeats of one request id while its first attempt waits for the
    // master: one from each connection waits for that outcome, charged in
    // the work account until it is answered; a further one from the same
    // connection hears "busy" for the device's room at once. Nothing is
    // passed on again. Once the master answers, each waiting repeat hears
    // the outcome and the account is back where it was.
    void repeatsOfASyncInWorkAreBoundedAndCharged()
    {
        constexpr int Repeats = 50;
        FollowerWithHandheld f;
        QVERIFY(f.attached);
        FakeEnd other;
        QVERIFY(f.attachAnother(other, "wt-h2"));
        const auto sync = [](const QString &id) {
            return syncRequest("wt-h1", id, {{"order", QJsonArray{QJsonObject{{"uuid", "o-" + id}, {"updated_at", 1}}}}});
        };
        const quint64 idle = f.b.peer.workBytes();
        f.handheld.send(sync("s1"));
        QTRY_COMPARE(f.b.peer.passedOnRequestIds().size(), 1);
        const quint64 firstOnly = f.b.peer.workBytes();
        QVERIFY(firstOnly > idle);
        other.send(sync("s1")); // as another master relaying it would
        for (int i = 0; i < Repeats; ++i)
            f.handheld.send(sync("s1"));
        f.handheld.send(sync("s2")); // behind the repeats on their link
        QTRY_COMPARE(f.b.peer.passedOnRequestIds().size(), 2);
        QTRY_COMPARE(f.b.peer.workBytes(),
                     firstOnly + (firstOnly - idle) + 2 * WebSocketSeenSyncs::waitingCost("wt-h1", "s1"));
        QTRY_COMPARE(f.handheld.received.size(), Repeats - 1);
        for (const QJsonObject &answer : std::as_const(f.handheld.received)) {
            QCOMPARE(answer.value("request_id").toString(), QStringLiteral("s1"));
            QCOMPARE(answer.value("error_description").toString(), WebSocketMessages::deviceBusyText());
        }
        QCOMPARE(other.received.size(), 0);
        qsizetype passed = 0;
        for (const QJsonObject &message : std::as_const(f.three.received))
            passed += message.value("cmd") == QJsonValue("sync");
        QCOMPARE(passed, 2); // s1 and s2, once each

        for (const QString &id : f.b.peer.passedOnRequestIds())
            f.three.send(okResponse("qu-three", f.b.peer.localId(), id));
        QVERIFY(f.handheld.waitForMessages(Repeats + 2)); // s1, its waiting repeat, s2
        QStringList oks;
        for (qsizetype i = Repeats - 1; i < f.handheld.received.size(); ++i) {
            const QJsonObject &answer = f.handheld.received.at(i);
            QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
            oks.append(answer.value("request_id").toString());
        }
        std::sort(oks.begin(), oks.end());
        QCOMPARE(oks, (QStringList{"s1", "s1", "s2"}));
        QVERIFY(other.waitForMessages(1));
        QCOMPARE(other.received.first().value("request_id").toString(), QStringLiteral("s1"));
        QCOMPARE(other.received.first().value("status").toString(), QStringLiteral("ok"));
        QTRY_COMPARE(f.b.peer.workBytes(), idle);
    }

    // A repeat of a sync passed on and not answered yet waits for that
    // answer however long it takes: the id is remembered until its request
    // has ended, past the memory's time, and the rows are not passed on
    // twice. Once ended, the id is remembered for that time.
    void aRepeatWaitsForItsPassedOnSyncPastTheMemorysTime()
    {
        constexpr int MemoryMs = 1000;
        FollowerWithHandheld f;
        QVERIFY(f.attached);
        f.b.peer.setRepeatMemory(MemoryMs);
        FakeEnd &three = f.three;
        FakeEnd &sender = f.handheld;
        const auto sync = [](const QString &id, const QString &uuid) {
            return syncRequest("wt-h1", id, {{"order", QJsonArray{QJsonObject{{"uuid", uuid}, {"updated_at", 1}}}}});
        };
        const auto passedOn = [&](const QString &uuid) {
            qsizetype count = 0;
            for (const QJsonObject &message : std::as_const(three.received)) {
                const QJsonArray rows = message.value("payload").toObject().value("data").toObject().value("order").toArray();
                count += !rows.isEmpty() && rows.first().toObject().value("uuid").toString() == uuid;
            }
            return count;
        };
        sender.send(sync("s1", "o-1"));
        QTRY_COMPARE(passedOn("o-1"), 1);
        const QString ownId = three.received.last().value("request_id").toString();
        QTest::qWait(MemoryMs + 1000);
        sender.send(sync("s1", "o-1"));
        sender.send(sync("s2", "o-2")); // behind the repeat on its link
        QTRY_COMPARE(passedOn("o-2"), 1);
        QCOMPARE(passedOn("o-1"), 1);
        QCOMPARE(sender.received.size(), 0);
        three.send(okResponse("qu-three", f.b.peer.localId(), ownId));
        QVERIFY(sender.waitForMessages(2));
        for (const QJsonObject &answer : std::as_const(sender.received)) {
            QCOMPARE(answer.value("request_id").toString(), QStringLiteral("s1"));
            QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        }
    }

    // Terminals 1, 3 and 5 where 5 sees only 3 and 3 sees 1: 5's rows go
    // through 3 into 1's journal, and 5 marks them sent on 1's "ok" only.
    // When 1 goes before it answers, 5 keeps them unsent. (The three share
    // one database here, so a backlog taken at a registration may carry
    // 5's rows once more on another path: each step waits for 5's own
    // request, never for a count those copies could reach as well.)
    void aChainOfTerminalsCarriesRowsToTheFirstMaster()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal one(1, "aaa");
        Terminal three(3, "bbb");
        Terminal five(5, "ccc");
        QMutex journalMutex;
        QStringList journalled;
        QSemaphore release;
        auto released = qScopeGuard([&] { release.release(100); });
        // The second batch is held in the journal until the test lets it go.
        one.peer.setBackSyncJournal([&](const QJsonObject &changes) {
            QStringList uuids;
            for (const QJsonValue &row : changes.value("order").toArray())
                uuids.append(row.toObject().value("uuid").toString());
            if (uuids.contains("o2") && !release.tryAcquire(1, 20000))
                throw TextException("Журнал недоступен", "held");
            QMutexLocker lock(&journalMutex);
            journalled += uuids;
        });
        five.peer.setDebounceInterval(600000); // only forceSync sends
        for (Terminal *t : {&one, &three, &five})
            t->peer.run();
        one.peer.onPeerDiscovered("127.0.0.1", three.peer.serverPort());
        three.peer.onPeerDiscovered("127.0.0.1", five.peer.serverPort());
        QTRY_COMPARE(three.peer.peerIds().size(), 2);
        QTRY_COMPARE(five.peer.peerIds(), QStringList{three.peer.localId()});
        QVERIFY(one.peer.isMasterTerminal() && !three.peer.isMasterTerminal() && !five.peer.isMasterTerminal());

        // Orders only: a receipt without its order would not be stored.
        const auto orders = [](int count, int from) {
            QList<Sync> rows = journalRows(count, from);
            for (Sync &row : rows)
                row.name = QStringLiteral("order");
            return rows;
        };
        // Sends a batch from 5 and gives the id of 5's request for it.
        const auto sendFromFive = [&](const QList<Sync> &rows) {
            const QStringList before = five.peer.awaitedRequestIds();
            five.peer.publish(rows);
            five.peer.forceSync();
            for (const QString &id : five.peer.awaitedRequestIds()) {
                if (!before.contains(id))
                    return id;
            }
            return QString();
        };
        const auto sent = [&](const QString &uuids) {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 1 AND entity_uuid IN (%1)")
                                 .arg(uuids)).toInt();
        };
        const QList<Sync> rows = orders(2, 0);
        QVERIFY(finished(five.env.syncModel->insert(rows)));
        const QString first = sendFromFive(rows);
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY(!five.peer.awaitedRequestIds().contains(first)); // 1's "ok" came back to 5
        QTRY_COMPARE(sent("'o0', 'o1'"), 2); // marked by a job of the journal
        {
            QMutexLocker lock(&journalMutex);
            QVERIFY2(journalled.contains("o0") && journalled.contains("o1"), qPrintable(journalled.join(' ')));
        }

        // 1 goes once 3 passed the next batch on to it: 3 answers 5 "error".
        LogCapture log;
        const QList<Sync> more = orders(2, 2);
        QVERIFY(finished(five.env.syncModel->insert(more)));
        const QString second = sendFromFive(more);
        QVERIFY(!second.isEmpty());
        const auto lineFor = [&](const QString &start) {
            for (const QString &line : log.messages(start)) {
                if (line.contains(QStringLiteral("request_id=\"%1\"").arg(second)))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(lineFor("[SYNC][WEBSOCKET] op=pass_on"));
        one.peer.stop();
        QTRY_VERIFY(lineFor("[SYNC][WEBSOCKET] op=sync status=error reason=master-lost"));
        release.release(100);
        QTest::qWait(300);
        QCOMPARE(sent("'o2', 'o3'"), 0);
        QVERIFY(five.peer.awaitedRequestIds().contains(second));
    }

    // The master answers a terminal's request by its "from", and only once
    // the rows are journalled.
    void theMasterAnswersOnceTheRowsAreJournalled_data()
    {
        QTest::addColumn<bool>("journalFails");
        QTest::addColumn<QString>("status");
        QTest::newRow("journalled") << false << "ok";
        QTest::newRow("journal write fails") << true << "error";
    }

    void theMasterAnswersOnceTheRowsAreJournalled()
    {
        QFETCH(bool, journalFails);
        QFETCH(QString, status);
        LinkedTerminal linked(1, "aaa", "qu-five", 5);
        QVERIFY(linked.linked);
        FakeEnd &five = linked.other;
        QStringList journalled;
        QMutex journalMutex;
        linked.terminal.peer.setBackSyncJournal([&, journalFails](const QJsonObject &changes) {
            if (journalFails)
                throw TextException("Журнал недоступен", "disk full");
            QMutexLocker lock(&journalMutex);
            journalled = changes.keys();
        });
        const QJsonObject order{{"uuid", "o-h9"}, {"updated_at", 1}, {"number", "9"}};
        five.send(syncRequest("qu-five", "s9", {{"order", QJsonArray{order}}}));
        QVERIFY(five.waitForMessages(2));
        const QJsonObject answer = five.received.at(1);
        QCOMPARE(answer.value("to").toString(), QStringLiteral("qu-five"));
        QCOMPARE(answer.value("request_id").toString(), QStringLiteral("s9"));
        QCOMPARE(answer.value("status").toString(), status);
        QMutexLocker lock(&journalMutex);
        QCOMPARE(journalled, journalFails ? QStringList() : QStringList{"order"});
    }

    // Only the master's own answer on the master's link marks rows sent:
    // not one in its name from a handheld or another terminal, nor one the
    // master passes along in another's name.
    void forgedAnswersMarkNothing_data()
    {
        QTest::addColumn<QString>("forger");
        QTest::addColumn<QString>("from");
        QTest::newRow("a handheld in the master's name") << "handheld" << "qu-three";
        QTest::newRow("another terminal in the master's name") << "terminal" << "qu-three";
        QTest::newRow("the master passing along another's answer") << "master" << "qu-seven";
    }

    void forgedAnswersMarkNothing()
    {
        QFETCH(QString, forger);
        QFETCH(QString, from);
        LinkedTerminal linked(5, "bbb", "qu-three", 3);
        QVERIFY(linked.linked);
        Terminal &b = linked.terminal;
        FakeEnd &three = linked.other;
        FakeEnd handheld;
        QVERIFY(handheld.open(b.url()));
        handheld.send(clientHandshake("wt-h1"));
        QTRY_COMPARE(b.peer.clientIds(), QStringList{"wt-h1"});
        FakeEnd seven;
        QVERIFY(seven.joinAsPeer(b, "qu-seven", 7, freeTcpPort()));
        const QList<Sync> rows = journalRows(2);
        QVERIFY(finished(b.env.syncModel->insert(rows)));
        b.peer.publish(rows);
        b.peer.forceSync();
        QVERIFY(three.waitForMessages(2));
        const QString id = three.received.at(1).value("request_id").toString();

        FakeEnd &source = forger == QLatin1String("handheld") ? handheld : forger == QLatin1String("terminal") ? seven : three;
        source.send(okResponse(from, b.peer.localId(), id));
        QTest::qWait(300);
        QCOMPARE(sentRows(linked.db), 0);
        QCOMPARE(b.peer.awaitedRequestIds(), QStringList{id});
        three.send(okResponse("qu-three", b.peer.localId(), id));
        QTRY_COMPARE(sentRows(linked.db), 2);
    }

    void aTerminalThatIsNotMasterDoesNotRelay()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        FakeEnd two;
        FakeEnd three;
        QVERIFY(two.joinAsPeer(a, "qu-two", 2, freeTcpPort()));
        QVERIFY(three.joinAsPeer(a, "qu-three", 3, freeTcpPort()));
        two.send(syncRequest("qu-two", "s1"));
        QVERIFY(two.waitForMessages(2)); // the answer
        QTest::qWait(100);
        QCOMPARE(three.received.size(), 1);
    }

    void severalMastersHandleEachRequestOnce()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        Terminal b(1, "bbb");
        Terminal c(1, "ccc");
        for (Terminal *t : {&a, &b, &c})
            t->peer.run();
        a.peer.onPeerDiscovered("127.0.0.1", b.peer.serverPort());
        a.peer.onPeerDiscovered("127.0.0.1", c.peer.serverPort());
        b.peer.onPeerDiscovered("127.0.0.1", c.peer.serverPort());
        QTRY_COMPARE(a.peer.peerIds().size(), 2);
        QTRY_COMPARE(b.peer.peerIds().size(), 2);
        QTRY_COMPARE(c.peer.peerIds().size(), 2);
        QVERIFY(a.peer.isMasterTerminal() && b.peer.isMasterTerminal() && c.peer.isMasterTerminal());

        QSignalSpy bApplied(&b.peer, &WebSocketPeer::needBackSync);
        QSignalSpy cApplied(&c.peer, &WebSocketPeer::needBackSync);
        a.peer.publish(journalRows(1));
        a.peer.forceSync();
        QTRY_COMPARE(bApplied.size(), 1);
        QTRY_COMPARE(cApplied.size(), 1);
        QTest::qWait(500); // the relays of b and c to each other end here
        QCOMPARE(bApplied.size(), 1);
        QCOMPARE(cApplied.size(), 1);
    }
};

// Pings and reconnection.
class TestWebSocketPeerLiveness : public QObject
{
    Q_OBJECT
private slots:
    void aPeerWithoutPongIsClosedOnTheThirdPing()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        FakeEnd fake;
        const quint16 fakePort = freeTcpPort();
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, fakePort));
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        LogCapture log;
        // No event is handled in between: no pong can arrive.
        a.peer.pingAllPeers();
        a.peer.pingAllPeers();
        QVERIFY(log.messages("[SYNC][WEBSOCKET] op=ping").isEmpty());
        a.peer.pingAllPeers();
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=ping id=\"qu-fake\"status=closing").size(), 1);
        QVERIFY(fake.waitClosed());
        QTRY_COMPARE(gone.size(), 1);
        QCOMPARE(a.peer.reconnectKeys(), QStringList{"qu-fake"});

        // A pong in between resets the count.
        FakeEnd other;
        QVERIFY(other.joinAsPeer(a, "qu-other", 3, freeTcpPort()));
        QWebSocket *link = terminalEndOf<QWebSocket>(a.peer, other.socket.localPort());
        QVERIFY(link);
        QSignalSpy pongs(link, &QWebSocket::pong);
        a.peer.pingAllPeers();
        a.peer.pingAllPeers();
        QTRY_COMPARE(pongs.size(), 2);
        a.peer.pingAllPeers();
        QCOMPARE(a.peer.peerIds(), QStringList{"qu-other"});
    }

    // A peer that pings on its own but answers none of our pings is closed
    // on the third tick after its last pong, as any other. A pong counts
    // only when it answers a ping of ours not answered yet: one sent
    // unasked, or sent again, tells nothing. Only while something this
    // terminal sent it before the ping it misses may still hold it up do
    // its own frames tell it is there, and only for as long as a held link
    // is given: a sync waiting for its answer, when it is a terminal that
    // holds its link back while it stores (it says so in its handshake, or
    // it answered a sync relayed to it on the link before: one that answers
    // only the master's own may answer relayed ones to their first senders
    // only), or, once it answered a ping, what it may still be reading in
    // front of the next. What went out after the ping it misses stands
    // behind that ping and excuses nothing.
    void aPeerThatPingsButAnswersNoneIsClosed_data()
    {
        // Once it registered: "nothing"; "sync" (never answered); "answered,
        // then sync" (one of the master's own answered, the next never);
        // "relayed answered, then sync" (one a handheld sent answered, the
        // master's next never); "relayed" (a handheld's, never answered);
        // "answered, then relayed" (the master's own answered, a handheld's
        // never); "answer" (to its request); at the second tick, after the
        // ping of the first: "late sync" (never answered); "answer after a
        // pong" (it answers the first ping, then asks).
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("holds"); // its handshake says it holds its link while it stores
        QTest::addColumn<int>("patienceMs");
        QTest::addColumn<bool>("pings"); // its own, before every tick
        // Before every tick: "none"; "unasked" (an empty one and one with a
        // payload of its own); "each" (the answers to the pings it got);
        // "first" (the answer to the first ping it got, again and again);
        // "guessed" (pongs carrying what payloads that counted the pings
        // would be by now, and a few past them).
        QTest::addColumn<QString>("pongs");
        QTest::addColumn<int>("closedAt"); // the tick; 0: kept throughout
        QTest::newRow("idle link: closed on the third tick") << "nothing" << false << 60000 << true << "none" << 3;
        QTest::newRow("idle link, pongs unasked: closed on the third tick")
            << "nothing" << false << 60000 << true << "unasked" << 3;
        QTest::newRow("idle link, one answer sent again: closed on the third tick after it")
            << "nothing" << false << 60000 << true << "first" << 4;
        QTest::newRow("idle link, pongs guessed: closed on the third tick")
            << "nothing" << false << 60000 << true << "guessed" << 3;
        QTest::newRow("idle link, every ping answered: kept") << "nothing" << false << 60000 << true << "each" << 0;
        QTest::newRow("a sync waits for the answer of one holding its link: kept while it pings")
            << "sync" << true << 60000 << true << "none" << 0;
        QTest::newRow("a sync waits for the answer of one holding its link, past the patience: closed")
            << "sync" << true << 0 << true << "none" << 3;
        QTest::newRow("a sync waits for the answer of one holding its link, it sends nothing: closed")
            << "sync" << true << 60000 << false << "none" << 3;
        QTest::newRow("a sync waits for its answer, none ever answered: closed on the third tick")
            << "sync" << false << 60000 << true << "none" << 3;
        QTest::newRow("a sync waits for its answer, only the master's own answered before: closed on the third tick")
            << "answered, then sync" << false << 60000 << true << "none" << 3;
        QTest::newRow("a relayed sync waits for its answer, none ever answered: closed on the third tick")
            << "relayed" << false << 60000 << true << "none" << 3;
        QTest::newRow("a relayed sync waits for its answer, the master's own answered before: closed on the third tick")
            << "answered, then relayed" << false << 60000 << true << "none" << 3;
        QTest::newRow("a sync waits for its answer, a relayed one answered before: kept while it pings")
            << "relayed answered, then sync" << false << 60000 << true << "none" << 0;
        QTest::newRow("a sync sent after the ping it misses: closed on the third tick")
            << "late sync" << true << 60000 << true << "none" << 3;
        QTest::newRow("an answer of ours may wait unread, no ping ever answered: closed on the third tick")
            << "answer" << false << 60000 << true << "none" << 3;
        QTest::newRow("an answer of ours may wait unread behind a ping answered: kept while it pings")
            << "answer after a pong" << false << 60000 << true << "none" << 0;
        QTest::newRow("an answer of ours may wait unread behind a ping answered, past the patience: closed")
            << "answer after a pong" << false << 0 << true << "none" << 4;
    }

    void aPeerThatPingsButAnswersNoneIsClosed()
    {
        QFETCH(QString, sent);
        QFETCH(bool, holds);
        QFETCH(int, patienceMs);
        QFETCH(bool, pings);
        QFETCH(QString, pongs);
        QFETCH(int, closedAt);
        MasterWithRawPeer m(holds);
        QVERIFY(m.registered);
        m.a.peer.setHeldLinkPatience(patienceMs, 0);
        RawWebSocket &peer = m.peer;
        RawWebSocket handheld;
        if (sent.contains(QLatin1String("relayed"))) {
            QVERIFY(handheld.attach(m.a.peer.serverPort(), "wt-relayed"));
            QTRY_COMPARE(m.a.peer.clientIds().size(), 1);
        }
        if (sent.startsWith(QLatin1String("answered, then"))) {
            m.a.peer.forceSync(); // the master's batch goes to every peer
            QTRY_COMPARE(peer.texts.size(), 2);
            peer.sendText(okResponse(peer.id, m.a.peer.localId(), peer.answers().last().value("request_id").toString()));
            QTRY_COMPARE(m.a.peer.unansweredSyncs(peer.id), 0);
        } else if (sent == QLatin1String("relayed answered, then sync")) {
            handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText("relayed"));
            QTRY_COMPARE(peer.texts.size(), 2);
            peer.sendText(okResponse(peer.id, handheld.id, "relayed"));
            QTRY_COMPARE(m.a.peer.unansweredSyncs(peer.id), 0);
        }
        const qsizetype heard = peer.texts.size();
        if (sent.endsWith(QLatin1String("sync")) && sent != QLatin1String("late sync")) {
            m.a.peer.forceSync();
            QTRY_COMPARE(peer.texts.size(), heard + 1);
        } else if (sent.endsWith(QLatin1String("relayed"))) {
            handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText("waits"));
            QTRY_COMPARE(peer.texts.size(), heard + 1);
            QCOMPARE(m.a.peer.unansweredSyncs(peer.id), 1);
        } else if (sent == QLatin1String("answer")) {
            peer.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", peer.id}, {"request_id", "load"},
                           {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
            QTRY_COMPARE(peer.texts.size(), 2);
        }
        LogCapture log;
        qsizetype answered = 0;
        for (int tick = 1; tick <= 6 && m.a.peer.peerIds().contains(peer.id); ++tick) {
            if (tick == 2 && sent == QLatin1String("late sync")) {
                // Past the millisecond of the first ping on the terminal's clock.
                QTest::qWait(2);
                m.a.peer.forceSync();
                QTRY_COMPARE(peer.texts.size(), 2);
            } else if (tick == 2 && sent == QLatin1String("answer after a pong")) {
                QTRY_COMPARE(peer.pings.size(), 1);
                peer.sendFrame(RawWebSocket::Pong, true, peer.pings.first());
                peer.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", peer.id}, {"request_id", "load"},
                               {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
                QTRY_COMPARE(peer.texts.size(), 2);
            }
            // Sent before its own ping, so the terminal has read them once
            // it answers that one.
            if (pongs == QLatin1String("unasked")) {
                peer.sendFrame(RawWebSocket::Pong, true, {});
                peer.sendFrame(RawWebSocket::Pong, true, "unasked");
            } else if (pongs == QLatin1String("each")) {
                QTRY_COMPARE(peer.pings.size(), qsizetype(tick - 1));
                for (; answered < peer.pings.size(); ++answered)
                    peer.sendFrame(RawWebSocket::Pong, true, peer.pings.at(answered));
            } else if (pongs == QLatin1String("guessed")) {
                for (int guess = 0; guess <= tick + 2; ++guess) {
                    peer.sendFrame(RawWebSocket::Pong, true, QByteArray::number(guess));
                    peer.sendFrame(RawWebSocket::Pong, true, QByteArray::number(guess, 16));
                }
            } else if (pongs == QLatin1String("first") && tick > 1) {
                QTRY_VERIFY(!peer.pings.isEmpty());
                peer.sendFrame(RawWebSocket::Pong, true, peer.pings.first());
            }
            if (pings)
                QVERIFY(m.pingFromPeer());
            m.a.peer.pingAllPeers();
            QVERIFY2(log.messages(m.closing()).isEmpty() == (closedAt == 0 || tick < closedAt),
                     qPrintable(QString::number(tick)));
        }
        QCOMPARE(m.a.peer.peerIds().contains(peer.id), closedAt == 0);
    }

    // A peer that reads all it is sent and pings, but answers no ping, on
    // a busy link: a sync of 1 MiB relayed to it every tick. What went out
    // after the ping it misses stands behind that ping, so however much it
    // is sent its patience does not grow: one that answers every sync and
    // never a ping is closed on the third tick; one that answered the first
    // ping is given the held link's time for what went out between that
    // ping and the next (a relay: 1 MiB), from its pong; one that answers no
    // sync, none: a terminal that never answered a sync of ours on its link
    // is not one that holds it back while it stores.
    void aPeerThatReadsButAnswersNoPingIsClosedOnABusyLink_data()
    {
        QTest::addColumn<bool>("answersSyncs");
        QTest::addColumn<bool>("answersFirstPing");
        QTest::addColumn<int>("msPerMiB");
        QTest::addColumn<int>("closedAt"); // the tick; 0: once the patience below is over
        QTest::addColumn<int>("patienceMs"); // from the pong it sent, else from its registration
        QTest::newRow("answers every sync, no ping: closed on the third tick") << true << false << 3000 << 3 << 0;
        QTest::newRow("answers every sync and the first ping: closed once its relay's time is over")
            << true << true << 3000 << 0 << 5000 + 3000;
        QTest::newRow("answers no sync, no ping: closed on the third tick") << false << false << 0 << 3 << 0;
    }

    void aPeerThatReadsButAnswersNoPingIsClosedOnABusyLink()
    {
        QFETCH(bool, answersSyncs);
        QFETCH(bool, answersFirstPing);
        QFETCH(int, msPerMiB);
        QFETCH(int, closedAt);
        QFETCH(int, patienceMs);
        constexpr qsizetype MiB = 1024 * 1024;
        constexpr int HeldMs = 5000;
        constexpr int TickMs = 1000;
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        QElapsedTimer since;
        since.start();
        m.a.peer.setHeldLinkPatience(HeldMs, msPerMiB);
        RawWebSocket sender;
        QVERIFY(sender.attach(m.a.peer.serverPort(), "wt-sender"));
        QTRY_COMPARE(m.a.peer.clientIds().size(), 1);
        RawWebSocket &peer = m.peer;
        LogCapture log;
        int tick = 0;
        qint64 closedAfter = -1;
        while (closedAfter < 0 && ++tick <= 20) {
            if (answersFirstPing && tick == 2) {
                QTRY_COMPARE(peer.pings.size(), 1);
                since.restart();
                peer.sendFrame(RawWebSocket::Pong, true, peer.pings.first());
            }
            // A sync of a little over 1 MiB, passed on by the master to the
            // peer, which reads it.
            const qsizetype heard = peer.texts.size();
            const QString id = QStringLiteral("s-%1").arg(tick);
            sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, MiB + 4096));
            QTRY_VERIFY(peer.texts.size() > heard);
            if (answersSyncs) {
                peer.sendText(okResponse(peer.id, "wt-sender", id));
                QTRY_COMPARE(m.a.peer.unansweredSyncs(peer.id), 0);
            }
            QVERIFY(m.pingFromPeer());
            QTest::qWait(TickMs);
            m.a.peer.pingAllPeers();
            if (!log.messages(m.closing()).isEmpty())
                closedAfter = since.elapsed();
        }
        QVERIFY2(closedAfter >= 0, "still registered after 20 ticks");
        if (closedAt > 0)
            QCOMPARE(tick, closedAt);
        else
            QVERIFY2(closedAfter >= patienceMs,
                     qPrintable(QStringLiteral("closed at tick %1, %2 ms").arg(tick).arg(closedAfter)));
        QTRY_VERIFY(!m.a.peer.peerIds().contains(peer.id));
    }

    // A terminal that asks for a table right after it registered and reads
    // the answer slowly, answering each of our pings as it reaches it: the
    // pings stand behind the answer, and the bytes queued in front of the
    // first one give it time to read them from its registration, so it
    // keeps its link and has the answer. One that pings but reads nothing
    // of it takes none of those bytes once the buffers between are full,
    // and is closed as one that answers no ping: asking for more never
    // buys it time. Nor does one that reads slower than the time given per
    // MiB asks: the terminal's clock is moved on past what the bytes it
    // took so far would give it (and short of what the whole answer
    // would). The ticks come by hand; before each, the reader reads a share
    // of the answer, and on until the terminal has handed more of it to the
    // network (or has none left to hand); the time given per MiB is far
    // beyond the test's but in that last case.
    void aPeerAskingForATableAtOnceKeepsItsLinkWhileItReadsIt_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("slowly");
        QTest::addColumn<int>("halls");
        QTest::newRow("reads it: kept, has the answer") << true << false << 40000;
        // About 22 MiB: more than the buffers between hold.
        QTest::newRow("reads nothing: closed") << false << false << 200000;
        QTest::newRow("reads it slower than the figure per MiB: closed on the third tick") << true << true << 200000;
    }

    void aPeerAskingForATableAtOnceKeepsItsLinkWhileItReadsIt()
    {
        QFETCH(bool, reads);
        QFETCH(bool, slowly);
        QFETCH(int, halls);
        constexpr qint64 ReadPerTick = 512 * 1024;
        constexpr qint64 ReadStep = 64 * 1024;
        constexpr int SlowMs = 1000; // the base and the figure per MiB, read slowly
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        QVERIFY(storeHalls(m.db, halls));
        if (slowly)
            m.a.peer.setHeldLinkPatience(SlowMs, SlowMs);
        else
            m.a.peer.setHeldLinkPatience(WebSocketPeer::HeldLinkMs, 3600 * 1000);
        RawWebSocket &peer = m.peer;
        peer.stopReading();
        peer.socket.setReadBufferSize(64 * 1024);
        // Released once closed.
        const QPointer<QWebSocket> link = terminalEndOf<QWebSocket>(m.a.peer, peer.socket.localPort());
        QVERIFY(link);
        // The buffers between hold little, whatever the machine's settings
        // would let them grow to: what they hold counts as taken.
        QTcpSocket *transport = terminalEndOf<QTcpSocket>(m.a.peer, peer.socket.localPort());
        QVERIFY(transport);
        transport->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 256 * 1024);
        peer.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        QSignalSpy written(link.data(), &QWebSocket::bytesWritten);
        LogCapture log;
        peer.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", peer.id}, {"request_id", "load"},
                       {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
        // Queued in front of every ping.
        QTRY_VERIFY_WITH_TIMEOUT(!log.messages("[SYNCDB] op=initDB status=answered").isEmpty(), PatienceMs);
        const auto loaded = [&] {
            for (const QJsonObject &answer : peer.answers()) {
                if (answer.value("request_id") == QJsonValue("load"))
                    return answer;
            }
            return QJsonObject();
        };
        qsizetype ponged = 0;
        int ticksAfter = 0;
        int closedAt = 0;
        bool leftUnsent = false; // at the last tick
        qint64 advancedMs = 0;
        int orders = m.db.scalar("SELECT COUNT(*) FROM `order`").toInt();
        for (int tick = 1; ticksAfter < 3 && closedAt == 0; ++tick) {
            QVERIFY2(tick <= 200, "the answer never came");
            if (reads) {
                const qsizetype wrote = written.size();
                QVERIFY(peer.readSome(loaded().isEmpty() ? ReadPerTick : 64 * 1024 * 1024));
                while (loaded().isEmpty() && written.size() == wrote && link->bytesToWrite() > 0)
                    QVERIFY(peer.readSome(ReadStep));
                for (; ponged < peer.pings.size(); ++ponged)
                    peer.sendFrame(RawWebSocket::Pong, true, peer.pings.at(ponged));
            }
            if (slowly) {
                // Two MiB's time past what it took since it registered.
                qint64 taken = 0;
                for (const QList<QVariant> &bytes : std::as_const(written))
                    taken += bytes.at(0).toLongLong();
                const qint64 pastPaceMs = SlowMs + SlowMs * ((taken >> 20) + 2);
                QVERIFY2(tick > 3 || taken < 16 * 1024 * 1024, "the buffers between took most of the answer at once");
                m.a.peer.advanceClock(qMax<qint64>(0, pastPaceMs - advancedMs));
                advancedMs = qMax(advancedMs, pastPaceMs);
            }
            // A frame of its own, heard by the terminal before the tick.
            QTest::qWait(2);
            const QString id = QStringLiteral("own-%1").arg(tick);
            peer.sendText(syncRequest(peer.id, id, {{"order", QJsonArray{QJsonObject{{"uuid", id}, {"updated_at", 1}}}}}));
            QTRY_COMPARE_WITH_TIMEOUT(m.db.scalar("SELECT COUNT(*) FROM `order`").toInt(), orders + 1, PatienceMs);
            ++orders;
            leftUnsent = link->bytesToWrite() > 0;
            m.a.peer.pingAllPeers();
            if (!log.messages(m.closing()).isEmpty())
                closedAt = tick;
            QVERIFY2(reads || tick <= 6, "kept through six ticks, reading nothing");
            if (!loaded().isEmpty() && ponged > 0)
                ++ticksAfter;
        }
        if (slowly) {
            QCOMPARE(closedAt, 3);
            return;
        }
        if (!reads) {
            // Not before the third; past it only while the buffers between
            // were still filling.
            QVERIFY2(closedAt >= 3, qPrintable(QStringLiteral("closed at tick %1").arg(closedAt)));
            QVERIFY(leftUnsent); // what it never took
            return;
        }
        QVERIFY2(closedAt == 0, qPrintable(QStringLiteral("closed at tick %1").arg(closedAt)));
        QCOMPARE(loaded().value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(loaded().value("payload").toObject().value("hall").toArray().size(), halls);
        QCOMPARE(m.a.peer.peerIds(), QStringList{peer.id});
    }

    void aLostPeerIsTriedTwelveTimes()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setReconnectInterval(20);
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort())); // nothing listens there
        LogCapture log;
        fake.socket.close();
        QTRY_VERIFY_WITH_TIMEOUT(!log.messages("[SYNC][WEBSOCKET] op=reconnect id=\"qu-fake\" status=give-up").isEmpty(), 10000);
        const QStringList attempts = log.messages("[SYNC][WEBSOCKET] op=reconnect id=");
        QCOMPARE(attempts.size(), 13);
        for (int i = 0; i < 12; ++i)
            QVERIFY2(attempts.at(i).endsWith(QStringLiteral(" attempt=%1").arg(i + 1)), qPrintable(attempts.at(i)));
        QTRY_VERIFY(!a.peer.isReconnecting());
        QVERIFY(a.peer.reconnectKeys().isEmpty());
    }

    void aPeerComingBackByItselfClearsItsTarget()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run(); // reconnect ticks every 5 s: none happens in this test
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
        fake.socket.close();
        QTRY_COMPARE(a.peer.reconnectKeys(), QStringList{"qu-fake"});
        FakeEnd back;
        QVERIFY(back.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
        QVERIFY(a.peer.reconnectKeys().isEmpty());
    }

    void anErrorOnARegisteredOutgoingSocketRemovesThePeer()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        // A stand-in terminal that answers the handshake, then drops the line.
        QWebSocketServer server(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QWebSocket *accepted = nullptr;
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
            accepted = server.nextPendingConnection();
            QObject::connect(accepted, &QWebSocket::textMessageReceived, accepted, [&, port = server.serverPort()] {
                accepted->sendTextMessage(compact(peerHandshake("qu-zzz", 2, port)));
            });
        });
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        a.peer.onPeerDiscovered("127.0.0.1", server.serverPort());
        QTRY_COMPARE(a.peer.peerIds(), QStringList{"qu-zzz"});
        accepted->abort();
        QTRY_VERIFY(a.peer.peerIds().isEmpty());
        QTRY_COMPARE(gone.size(), 1);
        QTest::qWait(100);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(a.peer.reconnectKeys(), QStringList{"qu-zzz"});
    }
};

// The terminal's journalled changes on their way to the others.
class TestWebSocketPeerChanges : public QObject
{
    Q_OBJECT
private slots:
    void publishedRowsLeaveAsOneBatch()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        // Whole seconds over the gaps between the rows: a loaded machine
        // may stretch a gap of 50 ms several times over.
        a.peer.setDebounceInterval(2000);
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
        const QList<Sync> rows = journalRows(3);
        for (const Sync &row : rows) {
            a.peer.publish({row});
            QTest::qWait(50);
        }
        QVERIFY(fake.waitForMessages(2));
        QTest::qWait(300);
        QCOMPARE(fake.received.size(), 2);
        const QJsonObject request = fake.received.at(1);
        QCOMPARE(request.value("cmd").toString(), QStringLiteral("sync"));
        const QJsonObject data = request.value("payload").toObject().value("data").toObject();
        QCOMPARE(data.value("order").toArray().size(), 2);
        QCOMPARE(data.value("receipt").toArray().size(), 1);
        QCOMPARE(data.value("order").toArray().at(1).toObject(),
                 (QJsonObject{{"uuid", "o2"}, {"updated_by", 4}})); // the row's author wins
    }

    void aTerminalThatIsNotMasterSendsToTheMasterOnly()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        FakeEnd master;
        FakeEnd other;
        QVERIFY(master.joinAsPeer(a, "qu-master", 1, freeTcpPort()));
        QVERIFY(other.joinAsPeer(a, "qu-other", 5, freeTcpPort()));
        const QList<Sync> rows = journalRows(2);
        QVERIFY(finished(a.env.syncModel->insert(rows)));
        a.peer.publish(rows);
        a.peer.forceSync();
        QVERIFY(master.waitForMessages(2));
        const QString id = master.received.at(1).value("request_id").toString();
        QTest::qWait(100);
        QCOMPARE(other.received.size(), 1);

        // A terminal the master relayed to journals nothing: its "ok" does not count.
        other.send(okResponse("qu-other", a.peer.localId(), id));
        master.send(okResponse("qu-master", a.peer.localId(), id, "error"));
        QTest::qWait(200);
        QCOMPARE(sentRows(db), 0);
        master.send(okResponse("qu-master", a.peer.localId(), id));
        QTRY_COMPARE(sentRows(db), 2);
    }

    void theBacklogGoesToANewPeer()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        QVERIFY(finished(a.env.syncModel->insert(journalRows(700))));
        LogCapture log;
        FakeEnd master;
        QVERIFY(master.joinAsPeer(a, "qu-master", 1, freeTcpPort()));
        QVERIFY(master.waitForMessages(2));
        const QJsonObject request = master.received.at(1);
        const QJsonObject data = request.value("payload").toObject().value("data").toObject();
        QCOMPARE(data.value("order").toArray().size() + data.value("receipt").toArray().size(), 500);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=unsynced_backlog id=\"qu-master\"count=500").size(), 1);
        master.send(okResponse("qu-master", a.peer.localId(), request.value("request_id").toString()));
        QTRY_COMPARE(sentRows(db), 500);
    }

    void forceSyncWithNothingPendingSendsAnEmptyBatch()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        FakeEnd fake;
        QVERIFY(fake.joinAsPeer(a, "qu-fake", 2, freeTcpPort()));
        a.peer.forceSync();
        QVERIFY(fake.waitForMessages(2));
        QCOMPARE(fake.received.at(1).value("payload").toObject(), (QJsonObject{{"data", QJsonObject()}}));
    }

    void theLastDisconnectForgetsAwaitedAnswers()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        FakeEnd master;
        QVERIFY(master.joinAsPeer(a, "qu-master", 1, freeTcpPort()));
        const QList<Sync> rows = journalRows(1);
        QVERIFY(finished(a.env.syncModel->insert(rows)));
        a.peer.publish(rows);
        a.peer.forceSync();
        QVERIFY(master.waitForMessages(2));
        const QString id = master.received.at(1).value("request_id").toString();
        master.socket.close();
        QTRY_VERIFY(!a.peer.isConnect());

        FakeEnd back; // its backlog request is a new one
        QVERIFY(back.joinAsPeer(a, "qu-master", 1, freeTcpPort()));
        back.send(okResponse("qu-master", a.peer.localId(), id));
        QTest::qWait(200);
        QCOMPARE(sentRows(db), 0);
    }

    // With other links still up, a lost master's awaited answers go with it:
    // a flaky master must not grow the list for as long as anyone is linked.
    void aLostMasterTakesItsAwaitedAnswersAlong()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(7, "aaa");
        a.peer.run();
        FakeEnd master;
        FakeEnd other;
        QVERIFY(master.joinAsPeer(a, "qu-master", 1, freeTcpPort()));
        QVERIFY(other.joinAsPeer(a, "qu-other", 5, freeTcpPort()));
        a.peer.publish(journalRows(1));
        a.peer.forceSync();
        QVERIFY(master.waitForMessages(2));
        QCOMPARE(a.peer.awaitedRequestIds(),
                 QStringList{master.received.at(1).value("request_id").toString()});
        master.socket.close();
        QTRY_COMPARE(a.peer.peerIds(), QStringList{"qu-other"});
        QVERIFY(a.peer.isConnect());
        QVERIFY(a.peer.awaitedRequestIds().isEmpty());
    }
};

// What one connection may hold of the terminal: bytes waiting to be sent,
// places, descriptors, work in flight, the GUI thread's time.
class TestWebSocketPeerLimits : public QObject
{
    Q_OBJECT
private slots:
    // A handheld that stops reading is closed once what waits for it passes
    // its cap, with one line; the others go on being served.
    void aReaderThatStopsIsClosedAtItsUnsentCap()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setUnsentCap(2 * MiB);
        a.peer.run();
        LogCapture log;
        RawWebSocket reader, sender;
        QVERIFY(reader.attach(a.peer.serverPort(), "wt-reader"));
        QVERIFY(sender.attach(a.peer.serverPort(), "wt-sender"));
        QTRY_COMPARE(a.peer.clientIds().size(), 2);
        reader.stopReading();
        // The master passes every sync on to its other connections; the
        // loopback buffers take a few mebibytes before anything waits.
        int sent = 0;
        while (a.peer.clientIds().contains("wt-reader") && sent < 64) {
            const QString id = QStringLiteral("s-%1").arg(sent++);
            sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, MiB));
            QCOMPARE(sender.answer(id), QStringLiteral("ok"));
        }
        QTRY_COMPARE(a.peer.clientIds(), QStringList{"wt-sender"});
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=send status=error reason=unsent-over-cap").size(), 1);
        sender.sendFrame(RawWebSocket::Text, true, sender.syncText("after"));
        QCOMPARE(sender.answer("after"), QStringLiteral("ok"));
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
        // Nothing of the closed link is left: its WebSocket and TCP socket go too.
        QTRY_COMPARE(a.peer.findChildren<QAbstractSocket *>().size(), qsizetype(1));
        QTRY_COMPARE(a.peer.findChildren<QWebSocket *>().size(), qsizetype(1));
    }

    // A handheld that registers again under its id replaces its earlier
    // link: however often it comes, one link stays open and counted.
    void aHandheldComingAgainReplacesItsLink()
    {
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        std::vector<std::unique_ptr<RawWebSocket>> links;
        for (int i = 0; i < 200; ++i) {
            links.push_back(std::make_unique<RawWebSocket>());
            QVERIFY(links.back()->attach(a.peer.serverPort(), "wt-same"));
            if (i > 0)
                QTRY_VERIFY(!links.at(i - 1)->isOpen());
        }
        QCOMPARE(a.peer.clientIds(), QStringList{"wt-same"});
        RawWebSocket &last = *links.back();
        QVERIFY(last.isOpen());
        last.sendFrame(RawWebSocket::Text, true, last.syncText("s-last"));
        QCOMPARE(last.answer("s-last"), QStringLiteral("ok"));
        QCOMPARE(std::count_if(links.begin(), links.end(), [](const auto &link) { return link->isOpen(); }), std::ptrdiff_t(1));
    }

    // However this terminal ends a link, it gives back its WebSocket, the
    // TCP socket under it and the bytes queued there, also when the remote
    // reads nothing more (here the answer to its initDB of a large table
    // waits for it), so that the close frame never leaves. The link leaves
    // the tables at once, its bytes count until it is aborted at the end of
    // the grace, and then nothing of it is left.
    void aClosedLinkGivesBackItsSocketAndBytes_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("a handheld registering again under its id") << "again";
        QTest::newRow("a silent handheld") << "silent";
        QTest::newRow("a peer answering no ping") << "ping";
    }

    void aClosedLinkGivesBackItsSocketAndBytes()
    {
        QFETCH(QString, end);
        constexpr quint64 MiB = 1024 * 1024;
        constexpr int GraceMs = 4000;
        PointDbFixture db(PointDbFixture::Started);
        QVERIFY(storeHalls(db, 150000));
        Terminal a(1, "aaa");
        a.peer.setCloseGrace(GraceMs);
        a.peer.setPingInterval(60000);
        a.peer.run();
        LogCapture log;
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        const quint16 port = a.peer.serverPort();
        const QString id = end == QLatin1String("ping") ? "qu-stuck" : "wt-stuck";
        RawWebSocket stuck;
        if (end == QLatin1String("ping")) {
            QVERIFY(stuck.open(port));
            stuck.sendText(peerHandshake(id, 2, freeTcpPort()));
            QTRY_COMPARE(a.peer.peerIds(), QStringList{id});
        } else {
            QVERIFY(stuck.attach(port, id));
            QTRY_COMPARE(a.peer.clientIds(), QStringList{id});
        }
        // The kernel takes little of it: most waits in the terminal.
        stuck.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        stuck.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", id}, {"request_id", "load"},
                        {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
        stuck.stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(a.peer.heldBytes() >= 4 * MiB, 60000);
        RawWebSocket again;
        if (end == QLatin1String("again")) {
            QVERIFY(again.attach(port, id));
        } else {
            a.peer.setClientSilence(300);
            a.peer.setPingInterval(100);
        }

        QTRY_COMPARE_WITH_TIMEOUT(a.peer.closingLinks(), 1, GraceMs);
        QCOMPARE(a.peer.clientIds(), end == QLatin1String("again") ? QStringList{id} : QStringList());
        QVERIFY(a.peer.peerIds().isEmpty());
        if (end == QLatin1String("silent") || end == QLatin1String("ping")) {
            QCOMPARE(gone.size(), 1);
            QCOMPARE(gone.first().first().toString(), id);
        }
        QVERIFY2(a.peer.heldBytes() >= 4 * MiB, qPrintable(QString::number(a.peer.heldBytes())));

        QTRY_COMPARE_WITH_TIMEOUT(a.peer.closingLinks(), 0, GraceMs + 10000);
        QTRY_COMPARE(a.peer.heldBytes(), quint64(0));
        const qsizetype live = end == QLatin1String("again") ? 1 : 0;
        QTRY_COMPARE(a.peer.findChildren<QWebSocket *>().size(), live);
        QTRY_COMPARE(a.peer.findChildren<QAbstractSocket *>().size(), live);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=close status=aborted reason=close-timeout").size(), 1);
        if (end == QLatin1String("again")) {
            again.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", id}, {"request_id", "again"},
                            {"payload", QJsonObject{{"tables", QJsonArray{"config"}}}}});
            QCOMPARE(again.answer("again"), QStringLiteral("ok"));
        }
    }

    // When accepting fails for want of descriptors, the server logs a line
    // and accepts again after a pause: the waiting handheld gets in, and
    // once descriptors are there again handhelds get in at once and no
    // further line follows (Qt goes on reporting its first error). The
    // pause is short for the failure and long (30 s) afterwards, so that a
    // server waiting for it again keeps a handheld out far longer than an
    // upgrade takes.
    void aFailedAcceptIsTriedAgain()
    {
        constexpr int LongRetryMs = 30000;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setAcceptRetry(200);
        a.peer.run();
        LogCapture log;
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        int highest = 0;
        for (const QString &entry : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
            highest = qMax(highest, entry.toInt());
        std::vector<int> fillers;
        auto restore = qScopeGuard([&] {
            for (int fd : fillers)
                ::close(fd);
            setrlimit(RLIMIT_NOFILE, &saved);
        });
        rlimit scarce = saved;
        scarce.rlim_cur = rlim_t(highest + 16);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &scarce), 0);
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            fillers.push_back(fd);
        QVERIFY(!fillers.empty());
        ::close(fillers.back()); // the one left is the handheld's
        fillers.pop_back();
        RawWebSocket handheld;
        handheld.socket.connectToHost(QHostAddress::LocalHost, a.peer.serverPort());
        QVERIFY(handheld.socket.waitForConnected(5000)); // in the listener's backlog
        QTRY_VERIFY(!log.messages("[SYNC][WEBSOCKET] op=accept status=error").isEmpty());
        restore.dismiss();
        for (int fd : fillers)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
        const qsizetype failures = log.messages("[SYNC][WEBSOCKET] op=accept status=error").size();

        QVERIFY(handheld.upgrade());
        handheld.id = "wt-late";
        handheld.sendText(clientHandshake("wt-late"));
        QTRY_COMPARE(a.peer.clientIds(), QStringList{"wt-late"});
        a.peer.setAcceptRetry(LongRetryMs);
        std::vector<std::unique_ptr<RawWebSocket>> later;
        for (int i = 0; i < 3; ++i) {
            later.push_back(std::make_unique<RawWebSocket>());
            QElapsedTimer upgrade;
            upgrade.start();
            QVERIFY2(later.back()->open(a.peer.serverPort(), LongRetryMs / 3),
                     qPrintable(QStringLiteral("not in after %1 ms").arg(upgrade.elapsed())));
        }
        const QStringList lines = log.messages("[SYNC][WEBSOCKET] op=accept status=error");
        QVERIFY2(lines.size() == failures, qPrintable(lines.join('\n')));
    }

    // A handheld that sends nothing (not even its heartbeat) for longer than
    // the silence allows is closed and announced gone; one that keeps
    // sending heartbeats stays.
    void aSilentHandheldIsClosed_data()
    {
        QTest::addColumn<bool>("heartbeats");
        QTest::newRow("silent") << false;
        QTest::newRow("sending heartbeats") << true;
    }

    void aSilentHandheldIsClosed()
    {
        QFETCH(bool, heartbeats);
        PointDbFixture db(PointDbFixture::Started);
        // Whole seconds over the gaps between heartbeats, however long this
        // process is kept from running on a busy machine.
        constexpr int SilenceMs = 3000;
        Terminal a(1, "aaa");
        a.peer.setPingInterval(100);
        a.peer.setClientSilence(SilenceMs);
        a.peer.run();
        LogCapture log;
        QSignalSpy gone(&a.peer, &WebSocketPeer::deviceDisconnected);
        RawWebSocket handheld;
        QVERIFY(handheld.attach(a.peer.serverPort(), "wt-quiet"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        if (heartbeats) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 2 * SilenceMs) {
                handheld.sendText({{"type", "request"}, {"cmd", "heartbeat"}, {"from", "wt-quiet"},
                                   {"request_id", QStringLiteral("hb-%1").arg(clock.elapsed())}});
                QTest::qWait(100);
            }
            QVERIFY(handheld.isOpen());
            QCOMPARE(a.peer.clientIds(), QStringList{"wt-quiet"});
            QCOMPARE(gone.size(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!handheld.isOpen(), PatienceMs);
        QVERIFY(a.peer.clientIds().isEmpty());
        QCOMPARE(gone.size(), 1);
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=heartbeat id=\"wt-quiet\" status=closing").size(), 1);
    }

    // A handheld flooding flows: no more than the bound run at a time, the
    // rest are answered "error" at once, and other work on the shared pool
    // (the queue's own refresh) still gets its turn.
    void aFloodOfFlowsStaysWithinTheBound()
    {
        constexpr int Requests = 10000;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        LogCapture log;
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        std::atomic<int> ran{0};
        std::atomic<int> started{0};
        QObject::connect(&a.peer, &WebSocketPeer::runFlow, &a.peer,
                         [&](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
            (void)QtConcurrent::run([&, promise] {
                ++started;
                const int now = ++running;
                for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
                }
                QThread::msleep(20);
                --running;
                ++ran;
                promise->start();
                promise->addResult(FlowResult());
                promise->finish();
            });
        });
        RawWebSocket flood;
        QVERIFY(flood.attach(a.peer.serverPort(), "wt-flood"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        QByteArray frames;
        for (int i = 0; i < Requests; ++i) {
            const QByteArray text = QJsonDocument(QJsonObject{{"type", "request"}, {"cmd", "runFlow"},
                                                              {"from", "wt-flood"},
                                                              {"request_id", QStringLiteral("f-%1").arg(i)},
                                                              {"flow_name", "reset_selected_order"},
                                                              {"args", QJsonObject{}}})
                                        .toJson(QJsonDocument::Compact);
            frames += RawWebSocket::header(RawWebSocket::Text, true, quint64(text.size())) + text;
        }
        flood.socket.write(frames);

        // The queue's refresh stand-in: a job on the same pool, again and
        // again while the flood is served. Each notes how many flows started
        // between its being queued and its run: only those already waiting
        // in the pool can go first, no more than the bound lets in. Starved,
        // a refresh would wait behind the flood. How long it waited is
        // printed.
        qint64 slowest = 0;
        int mostOvertaking = 0;
        QElapsedTimer total;
        total.start();
        while (flood.texts.size() < Requests) {
            QVERIFY2(total.elapsed() < 180000, qPrintable(QString::number(flood.texts.size())));
            QElapsedTimer waited;
            waited.start();
            std::atomic<qint64> letIn{-1};
            const int startedBefore = started.load();
            std::atomic<int> startedThen{0};
            QFuture<void> refresh = QtConcurrent::run([&] {
                startedThen = started.load();
                letIn = waited.elapsed();
            });
            QVERIFY(QTest::qWaitFor([&] { return refresh.isFinished(); }, 60000));
            slowest = qMax(slowest, letIn.load());
            mostOvertaking = qMax(mostOvertaking, startedThen.load() - startedBefore);
            QVERIFY2(QTest::qWaitFor([&] { return flood.texts.size() >= Requests; }, 50) || flood.isOpen(),
                     "the flooding handheld was closed");
        }
        qInfo("%d flows: the slowest refresh waited %lld ms in the pool of the flood's %lld ms, %d flows went first",
              Requests, slowest, total.elapsed(), mostOvertaking);
        QVERIFY2(peak <= WebSocketJobLimiter::MaxJobs, qPrintable(QString::number(peak.load())));
        QVERIFY2(mostOvertaking <= WebSocketJobLimiter::MaxJobs,
                 qPrintable(QStringLiteral("%1 flows started before a refresh queued behind them").arg(mostOvertaking)));
        int ok = 0;
        for (const QJsonObject &answer : flood.answers()) {
            if (answer.value("status") == QJsonValue("ok"))
                ++ok;
            else
                QCOMPARE(answer.value("error_message").toString(), QStringLiteral("Терминал занят, повторите позже"));
        }
        QThreadPool::globalInstance()->waitForDone(); // the flows hold this test's counters
        QVERIFY(ok > 0);
        QCOMPARE(ok, ran.load());
        QVERIFY(log.messages("[SYNC][WEBSOCKET] op=request status=refused reason=busy").size() < 50);
    }

    // An initDB of a large table is read and written out on a worker, and
    // a second initDB of the same connection meanwhile is refused rather
    // than read twice at once. The GUI thread makes, frees or parses no
    // whole answer (see GuiThreadTraffic), and hands the socket the answer
    // a slice at a time: one write of all of it had the kernel copy as much
    // as the reader took meanwhile, at a stretch. The time it worked at a
    // stretch is printed; the benchmark (label "bench") measures it for a
    // terminal in its own process.
    void initDbOfALargeTableLeavesTheGuiThread()
    {
        constexpr int Rows = 100000;
        PointDbFixture db(PointDbFixture::Started);
        QVERIFY(storeHalls(db, Rows));
        Terminal a(1, "aaa");
        a.peer.run();
        // The handheld reads on a thread of its own: what is measured is
        // the terminal's work alone.
        const quint16 port = a.peer.serverPort();
        std::atomic<bool> registered{false};
        bool attached = false;
        QStringList statuses;
        qsizetype loaded = -1;
        QByteArray answerText;
        std::unique_ptr<QThread> handheldThread(QThread::create([&] {
            RawWebSocket handheld;
            attached = handheld.attach(port, "wt-load");
            if (!attached || !QTest::qWaitFor([&] { return registered.load(); }, PatienceMs))
                return;
            for (const QString id : {"load-1", "load-2"})
                handheld.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", "wt-load"}, {"request_id", id},
                                   {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
            if (!QTest::qWaitFor([&] { return handheld.texts.size() >= 2; }, PatienceMs))
                return;
            statuses = QStringList{handheld.answer("load-1"), handheld.answer("load-2")};
            for (qsizetype i = 0; i < handheld.texts.size(); ++i) {
                const QJsonObject answer = handheld.answers().at(i);
                if (answer.value("request_id") == QJsonValue("load-1")) {
                    loaded = answer.value("payload").toObject().value("hall").toArray().size();
                    answerText = handheld.texts.at(i);
                }
            }
        }));
        handheldThread->start();
        auto joined = qScopeGuard([&] {
            registered = true;
            handheldThread->wait();
        });
        QTRY_COMPARE(a.peer.clientIds().size(), 1);

        QVERIFY(AllocationMeter::active());
        QVERIFY(SocketWriteMeter::active());
        GuiThreadWork work;
        GuiThreadTraffic traffic;
        work.start();
        traffic.start();
        registered = true;
        QVERIFY(QTest::qWaitFor([&] { return handheldThread->isFinished(); }, 2 * PatienceMs));
        QThreadPool::globalInstance()->waitForDone(); // what is freed on the pool, so that it is not freed here
        traffic.stop();
        work.tick.stop();
        qInfo("initDB of %d rows, %lld MiB: the GUI thread worked at most %lld ms between ticks (%lld ms by the wall "
              "clock); %s",
              Rows, qint64(answerText.size() >> 20), work.longest, work.longestStop, qPrintable(traffic.figures()));
        QVERIFY(attached);
        QVERIFY(answerText.size() > 2 * WebSocketTextFrame::SliceBytes);
        QVERIFY2(traffic.largestWrite <= quint64(WebSocketTextFrame::SliceBytes),
                 qPrintable(QStringLiteral("the GUI thread handed a socket %1 bytes at once").arg(traffic.largestWrite)));
        // Nothing large is taken in there: the answer is made on a worker.
        const QString whole = traffic.wholeMessageWork(answerText.size(), GuiThreadTraffic::parseBlocks(answerText));
        QVERIFY2(whole.isEmpty(), qPrintable("the GUI thread " + whole));
        const QString copied = traffic.copiedWork(answerText.size());
        QVERIFY2(copied.isEmpty(), qPrintable("the GUI thread " + copied));
        QCOMPARE(statuses, (QStringList{"ok", "error"}));
        QCOMPARE(loaded, qsizetype(Rows));
    }
};

// What the mesh holds of each admitted request until its job ends, and who
// pays for it.
class TestWebSocketPeerAccount : public QObject
{
    Q_OBJECT
private slots:
    // A sync is admitted by what it costs once parsed, not by its size: a
    // dense one over the account is answered "busy" before anything is built
    // for it, one as large of blanks is not, and what was admitted is given
    // back when its job ends.
    void aSyncIsAdmittedByWhatItCosts()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setWorkBudget(8 * MiB);
        a.peer.run();
        RawWebSocket handheld;
        QVERIFY(handheld.attach(a.peer.serverPort(), "wt-dense"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);

        handheld.sendRows("dense", RawWebSocket::denseRows("dense", MiB));
        QCOMPARE(handheld.answer("dense"), QStringLiteral("error"));
        QCOMPARE(handheld.answers().last().value("error_message").toString(),
                 QStringLiteral("Терминал занят, повторите позже"));
        handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText("blanks", MiB));
        QCOMPARE(handheld.answer("blanks"), QStringLiteral("ok"));
        const QByteArray fits = RawWebSocket::denseRows("fits", 256 * 1024);
        handheld.sendRows("fits", fits);
        QCOMPARE(handheld.answer("fits", 30000), QStringLiteral("ok"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toInt(), fits.count("uuid"));
        QTRY_COMPARE(a.peer.workBytes(), quint64(0));
    }

    // An initDB answer takes room as its text is written: one that outgrows
    // the account is answered "busy" with nothing of it sent, one that fits
    // goes whole, one without room for its first step is refused at once;
    // the room is given back either way.
    void anInitDbTakesRoomAsItsTextGrows_data()
    {
        QTest::addColumn<int>("budgetMiB");
        QTest::addColumn<QString>("status");
        QTest::newRow("outgrows the account") << 12 << "error";
        QTest::newRow("fits") << 24 << "ok";
        QTest::newRow("no room to start") << 4 << "error";
    }

    void anInitDbTakesRoomAsItsTextGrows()
    {
        QFETCH(int, budgetMiB);
        QFETCH(QString, status);
        constexpr int Rows = 100000; // about 11 MB of answer
        PointDbFixture db(PointDbFixture::Started);
        QVERIFY(storeHalls(db, Rows));
        Terminal a(1, "aaa");
        a.peer.setWorkBudget(quint64(budgetMiB) * 1024 * 1024);
        a.peer.run();
        RawWebSocket handheld;
        QVERIFY(handheld.attach(a.peer.serverPort(), "wt-load"));
        QTRY_COMPARE(a.peer.clientIds().size(), 1);

        handheld.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", "wt-load"}, {"request_id", "load"},
                           {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
        QCOMPARE(handheld.answer("load", 60000), status);
        const QJsonObject answer = handheld.answers().last();
        QCOMPARE(answer.value("payload").toObject().value("hall").toArray().size(), status == "ok" ? Rows : 0);
        if (status == QLatin1String("error"))
            QCOMPARE(answer.value("error_message").toString(), QStringLiteral("Терминал занят, повторите позже"));
        QTRY_COMPARE(a.peer.workBytes(), quint64(0));
        QVERIFY(handheld.isOpen());
    }

    // A large dense sync is read and parsed off the GUI thread, once; the
    // syncs of one connection are applied one at a time in the order they
    // came, so a small one sent behind it is answered after it. What is
    // left on the GUI thread is Qt taking the frame in (reading, unmasking
    // and converting it): it parses no whole sync there (see
    // GuiThreadTraffic; a copy is looked for with the sync taken in already,
    // see tst_websocketguithread.cpp). The time it worked at a stretch is
    // printed; the benchmark (label "bench") measures it for a terminal in
    // its own process.
    void aLargeSyncLeavesTheGuiThreadAndKeepsItsPlace()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.run();
        const quint16 port = a.peer.serverPort();
        const QByteArray rows = RawWebSocket::denseRows("large", 8 * MiB);
        std::atomic<bool> registered{false};
        bool attached = false;
        QStringList order;
        // The handheld writes and reads on a thread of its own: what is
        // measured is the terminal's work alone.
        std::unique_ptr<QThread> handheldThread(QThread::create([&] {
            RawWebSocket handheld;
            attached = handheld.attach(port, "wt-large");
            if (!attached || !QTest::qWaitFor([&] { return registered.load(); }, PatienceMs))
                return;
            handheld.sendRows("large", rows);
            handheld.sendRows("small-1", RawWebSocket::denseRows("small-1", 100));
            handheld.sendRows("small-2", RawWebSocket::denseRows("small-2", 100));
            if (!QTest::qWaitFor([&] { return handheld.texts.size() >= 3; }, PatienceMs))
                return;
            for (const QJsonObject &answer : handheld.answers())
                order.append(answer.value("request_id").toString() + '=' + answer.value("status").toString());
        }));
        handheldThread->start();
        auto joined = qScopeGuard([&] {
            registered = true;
            handheldThread->wait();
        });
        QTRY_COMPARE(a.peer.clientIds().size(), 1);
        QVERIFY(AllocationMeter::active());
        GuiThreadWork work;
        GuiThreadTraffic traffic;
        work.start();
        traffic.start();
        registered = true;
        QVERIFY(QTest::qWaitFor([&] { return handheldThread->isFinished(); }, 2 * PatienceMs));
        QThreadPool::globalInstance()->waitForDone(); // what is freed on the pool, so that it is not freed here
        traffic.stop();
        work.tick.stop();
        const QByteArray text = R"({"cmd":"sync","from":"wt-large","payload":{"data":{"order":)" + rows
            + R"(}},"request_id":"large","type":"request"})";
        const quint64 parseBlocks = GuiThreadTraffic::parseBlocks(text);
        qInfo("a dense 8 MiB sync: the GUI thread worked at most %lld ms between ticks; %s; parsing it allocates "
              "%llu blocks",
              work.longest, qPrintable(traffic.figures()), parseBlocks);
        QVERIFY(attached);
        // One read of the kernel's buffer may hold most of a sync this
        // small: what counts here is that it is not parsed there.
        QVERIFY2(traffic.blocks < parseBlocks / 4,
                 qPrintable(QStringLiteral("the GUI thread allocated %1 blocks, parsing the sync allocates %2")
                                .arg(traffic.blocks)
                                .arg(parseBlocks)));
        QCOMPARE(order, (QStringList{"large=ok", "small-1=ok", "small-2=ok"}));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toInt(), int(rows.count("uuid")) + 2 * 2);
    }

    // The link from this terminal's master carries the batches of all the
    // master's senders: more of them in work than any sender may have are
    // all taken and stored, none answered "busy".
    void theMastersBatchesAreNeverRefused()
    {
        LinkedTerminal t(5, "bbb", "aaa", 1);
        QVERIFY(t.linked);
        QTRY_VERIFY(!t.terminal.peer.isMasterTerminal());
        constexpr int Batches = 3 * WebSocketJobLimiter::MaxJobs;
        QByteArray burst;
        for (int i = 0; i < Batches; ++i) {
            const QJsonObject sync = syncRequest(
                "aaa", QStringLiteral("relayed-%1").arg(i),
                {{"order", QJsonArray{QJsonObject{{"uuid", QStringLiteral("o-%1").arg(i)}, {"updated_at", 1}}}}});
            t.other.socket.sendTextMessage(compact(sync));
        }
        QVERIFY(t.other.waitForMessages(1 + Batches));
        for (const QJsonObject &answer : t.other.received.mid(1))
            QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(t.db.scalar("SELECT COUNT(*) FROM `order`").toInt(), Batches);
    }

    // A reader is judged by what it fails to read: handhelds that read stay
    // however large the syncs passed on to them, and a follower's link to
    // its master outlasts large syncs it passes on (the copies count for
    // their sender).
    void readersThatReadAreNotClosed()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        PointDbFixture db(PointDbFixture::Started);
        Terminal a(1, "aaa");
        a.peer.setUnsentCap(2 * MiB);
        a.peer.run();
        LogCapture log;
        std::vector<std::unique_ptr<RawWebSocket>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<RawWebSocket>());
            QVERIFY(readers.back()->attach(a.peer.serverPort(), QStringLiteral("wt-reader-%1").arg(i)));
        }
        RawWebSocket sender;
        QVERIFY(sender.attach(a.peer.serverPort(), "wt-sender"));
        QTRY_COMPARE(a.peer.clientIds().size(), 4);
        for (const QString id : {"large-1", "large-2"})
            sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, 8 * MiB));
        for (const QString id : {"large-1", "large-2"})
            QCOMPARE(sender.answer(id, PatienceMs), QStringLiteral("ok"));
        for (const auto &reader : readers)
            QTRY_COMPARE_WITH_TIMEOUT(reader->texts.size(), 2, PatienceMs);
        // Two checks of the cap: the readers share this thread with the
        // terminal, so a shorter check would judge them by its own stops.
        QTest::qWait(2 * WebSocketBudget::DrainCheckMs + 200);
        QCOMPARE(a.peer.clientIds().size(), 4);
        QVERIFY(log.messages("reason=unsent-over-cap").isEmpty());
    }

    void aFollowersMasterLinkOutlastsLargePassedOnSyncs()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        LinkedTerminal f(5, "fff", "ccc", 1); // "ccc" is the master of "fff"
        LogCapture log;
        QVERIFY(f.linked);
        QTRY_VERIFY(!f.terminal.peer.isMasterTerminal());
        f.terminal.peer.setUnsentCap(2 * MiB);
        RawWebSocket handheld;
        QVERIFY(handheld.attach(f.terminal.peer.serverPort(), "wt-on-follower"));
        QTRY_COMPARE(f.terminal.peer.clientIds().size(), 1);
        for (const QString id : {"passed-1", "passed-2"})
            handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText(id, 8 * MiB));
        QVERIFY(QTest::qWaitFor([&] { return f.other.received.size() >= 3; }, PatienceMs)); // handshake and both
        QTest::qWait(2 * WebSocketBudget::DrainCheckMs + 200);
        QCOMPARE(f.terminal.peer.peerIds(), QStringList{"ccc"});
        QVERIFY(log.messages("reason=unsent-over-cap").isEmpty());
    }

    // A sync whose request id was seen is not applied again, but its sender
    // hears how the first one went, whether that has ended yet or not.
    void aRepeatedSyncIsAnswered_data()
    {
        QTest::addColumn<bool>("waitForTheFirst");
        QTest::newRow("after its answer") << true;
        QTest::newRow("while it is applied") << false;
    }

    void aRepeatedSyncIsAnswered()
    {
        QFETCH(bool, waitForTheFirst);
        TerminalWithHandheld t;
        QVERIFY(t.attach("wt-again"));
        const QByteArray rows = RawWebSocket::denseRows("again", 512 * 1024);
        t.handheld.sendRows("same", rows);
        if (waitForTheFirst)
            QCOMPARE(t.handheld.answer("same", 30000), QStringLiteral("ok"));
        t.handheld.sendRows("same", rows);
        QVERIFY(t.answered(2, "same", "ok"));
        QCOMPARE(t.orders(), int(rows.count("uuid")));
    }

    // A sync that passes the envelope read and is no JSON object after all
    // is answered "error", and so is its repeat; nothing is stored. A small
    // one is read on the GUI thread, a large one on the inbox's threads.
    void aMalformedSyncIsAnsweredError_data()
    {
        QTest::addColumn<int>("padTo");
        QTest::newRow("small") << 0;
        QTest::newRow("large") << int(2 * WebSocketInbox::SmallChars);
    }

    void aMalformedSyncIsAnsweredError()
    {
        QFETCH(int, padTo);
        TerminalWithHandheld t;
        QVERIFY(t.attach("wt-bad"));
        QByteArray text = R"({"cmd":"sync","from":"wt-bad","payload":{"data":{"order":)"
                          R"([{"uuid":"bad-1","updated_at":1},nope]}},"request_id":"bad","type":"request"})";
        if (text.size() < padTo)
            text.append(QByteArray(padTo - text.size(), ' '));
        QVERIFY(WebSocketEnvelope::read(text).valid);
        t.handheld.sendFrame(RawWebSocket::Text, true, text);
        QCOMPARE(t.handheld.answer("bad", 30000), QStringLiteral("error"));
        t.handheld.sendFrame(RawWebSocket::Text, true, text);
        QVERIFY(t.answered(2, "bad", "error"));
        QCOMPARE(t.orders(), 0);
    }

    // A repeat of a sync whose first attempt is still running hears nothing
    // until that attempt ends, and then how it ended: "error" here.
    void aRepeatOfAnUnfinishedSyncHearsItsOutcome()
    {
        TerminalWithHandheld t;
        QVERIFY(t.attach("wt-unfinished"));
        QVERIFY(t.db.exec("CREATE TRIGGER refuse_orders BEFORE INSERT ON `order` "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QByteArray rows = RawWebSocket::denseRows("unfinished", 4 * 1024);
        {
            // The first attempt cannot write while this thread holds the turn.
            const ReceivedWriteTurn hold;
            t.handheld.sendRows("first", rows);
            t.handheld.sendRows("first", rows);
            QTest::qWait(500);
            QCOMPARE(t.handheld.texts.size(), 0);
        }
        QVERIFY(t.answered(2, "first", "error"));
        QCOMPARE(t.orders(), 0);
    }
};

namespace {
// peer_test_hold(ms): sleeps that long, on every connection opened once
// registered; a trigger calls it for every row a writer stores.
std::atomic<int> g_peerTestHolds{0};

void peerTestHold(sqlite3_context *context, int, sqlite3_value **values)
{
    ++g_peerTestHolds;
    QThread::msleep(sqlite3_value_int(values[0]));
    sqlite3_result_null(context);
}

int peerTestHoldFunction(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "peer_test_hold", 1, SQLITE_UTF8, nullptr, peerTestHold, nullptr, nullptr);
}
}

// What a terminal's stop leaves behind.
class TestWebSocketPeerStop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(peerTestHoldFunction)), SQLITE_OK);
    }
    void cleanupTestCase()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(peerTestHoldFunction));
    }

    // Three handhelds' large syncs wait for the turn to write, behind a
    // batch that keeps it far longer, or behind each other while each takes
    // seconds. Stop and destruction end soon after the stop's deadline,
    // however long the batches would take: each gives up and rolls back,
    // stores and journals nothing, and its sender hears no "ok" (it sends
    // the batch again).
    void aStopEndsWhileLargeBatchesWaitForTheTurn_data()
    {
        QTest::addColumn<bool>("slowRows"); // else another writer keeps the turn
        QTest::newRow("another writer keeps the turn for 30 s") << false;
        QTest::newRow("each batch takes 12 s to store") << true;
    }
    void aStopEndsWhileLargeBatchesWaitForTheTurn()
    {
        QFETCH(bool, slowRows);
        constexpr int DeadlineMs = 2000;
        constexpr int BatchRows = 6000;
        constexpr int RowMs = 2; // with slowRows, 12 s a batch
        PointDbFixture db(PointDbFixture::Started);
        auto terminal = std::make_unique<Terminal>(1, "aaa");
        std::atomic<int> journalled{0};
        terminal->peer.setBackSyncJournal([&journalled](const QJsonObject &) { ++journalled; });
        terminal->peer.setStopDeadline(DeadlineMs);
        terminal->peer.run();
        const std::vector<std::unique_ptr<RawWebSocket>> handhelds =
            meshAttach(3, terminal->peer.serverPort(), QStringLiteral("wt-quit"));
        QCOMPARE(handhelds.size(), size_t(3));
        QTRY_COMPARE(terminal->peer.clientIds().size(), 3);

        std::optional<TurnHolder> holder;
        g_peerTestHolds = 0;
        if (slowRows) {
            QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER hold_rows BEFORE INSERT ON `order` "
                                           "BEGIN SELECT peer_test_hold(%1); END").arg(RowMs)));
        } else {
            holder.emplace(30000);
        }
        for (const auto &handheld : handhelds) {
            const QByteArray rows = RawWebSocket::denseRows(handheld->id, BatchRows * 63);
            QVERIFY(rows.count("uuid") >= BatchRows);
            handheld->sendRows(QStringLiteral("quit-") + handheld->id, rows);
        }
        // Every batch arrived and went to its job; with slow rows, the first
        // is being stored.
        for (const auto &handheld : handhelds)
            QTRY_VERIFY_WITH_TIMEOUT(handheld->socket.bytesToWrite() == 0, 30000);
        QTest::qWait(500);
        QTRY_VERIFY_WITH_TIMEOUT(terminal->peer.heldBytes() == 0 && terminal->peer.workBytes() > 0, 30000);
        if (slowRows)
            QTRY_VERIFY_WITH_TIMEOUT(g_peerTestHolds > 0, 30000);

        QElapsedTimer quit;
        quit.start();
        terminal->peer.stop();
        terminal.reset();
        const qint64 quitMs = quit.elapsed();
        qInfo("stop and destruction took %lld ms", quitMs);
        // The batches would keep it 30 s or more; a slice of rows (256, half
        // a second here) may still end after the deadline.
        QVERIFY2(quitMs < DeadlineMs + 6000, qPrintable(QString::number(quitMs)));
        if (holder)
            holder->release();

        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
        QCOMPARE(journalled.load(), 0);
        QTest::qWait(200);
        for (const auto &handheld : handhelds) {
            for (const QJsonObject &answer : handheld->answers())
                QVERIFY2(answer.value("status").toString() != "ok", qPrintable(handheld->id));
        }
    }

    // A peer run again after its stop: a batch that waited for the turn at
    // the stop still gives up at the stop's deadline, and a batch that comes
    // after the new run is stored and answered.
    void aPeerRunAgainAfterItsStop()
    {
        constexpr int DeadlineMs = 1000;
        PointDbFixture db(PointDbFixture::Started);
        Terminal terminal(1, "aaa");
        std::atomic<int> journalled{0};
        terminal.peer.setBackSyncJournal([&journalled](const QJsonObject &) { ++journalled; });
        terminal.peer.setStopDeadline(DeadlineMs);
        terminal.peer.run();
        std::vector<std::unique_ptr<RawWebSocket>> before =
            meshAttach(1, terminal.peer.serverPort(), QStringLiteral("wt-before"));
        QCOMPARE(before.size(), size_t(1));
        QTRY_COMPARE(terminal.peer.clientIds().size(), 1);
        std::optional<TurnHolder> holder;
        holder.emplace(30000);
        before.front()->sendRows("old", RawWebSocket::denseRows("old", 100 * 63));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.peer.workBytes() > 0, 10000);
        // Admitted: its job starts from an event queued then and takes the
        // deadline in force when it starts. Started before the stop, it
        // waits for the turn under the stop's deadline; one starting after
        // the new run would take that run's (none).
        QVERIFY(queuedEventsHandled());
        terminal.peer.stop();
        terminal.peer.run(); // at once, the old batch still waiting
        QTest::qWait(DeadlineMs + 1000);
        holder->release();
        QTest::qWait(1000);
        qInfo("orders stored after the turn was released: %d",
              db.scalar("SELECT COUNT(*) FROM `order`").toInt());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);

        std::vector<std::unique_ptr<RawWebSocket>> after =
            meshAttach(1, terminal.peer.serverPort(), QStringLiteral("wt-after"));
        QCOMPARE(after.size(), size_t(1));
        QTRY_VERIFY(terminal.peer.clientIds().contains("wt-after-0"));
        after.front()->sendRows("new", RawWebSocket::denseRows("new", 10 * 63));
        QCOMPARE(after.front()->answer("new"), QStringLiteral("ok"));
        QVERIFY(db.scalar("SELECT COUNT(*) FROM `order`").toInt() >= 10);
    }

    // A master stops while handhelds' batches of orders and receipts are
    // stored and journalled for the server, through the journal the display
    // uses: wherever the stop's deadline falls, each row is stored and
    // journalled, or neither, and a handheld hears "ok" only when all of its
    // batch is both.
    void aBatchGivenUpAtTheStopIsStoredAndJournalledOrNeither_data()
    {
        QTest::addColumn<QString>("slowTable"); // its rows take 2 ms each
        QTest::newRow("the deadline falls in the first table") << "order";
        QTest::newRow("the deadline falls in the last table") << "receipt";
        QTest::newRow("the deadline falls in the journal") << "sync";
    }
    void aBatchGivenUpAtTheStopIsStoredAndJournalledOrNeither()
    {
        QFETCH(QString, slowTable);
        constexpr int DeadlineMs = 1500;
        constexpr int BatchRows = 2000; // of each table: 4 s in the slow one
        PointDbFixture db(PointDbFixture::Started);
        AppEnv journalEnv;
        VXAPI api;
        BackSyncDBService backSync(&api, &journalEnv);
        auto terminal = std::make_unique<Terminal>(1, "aaa");
        terminal->peer.setBackSyncJournal(
            [&backSync](const QJsonObject &changes) { backSync.journalBackSync(changes); });
        terminal->peer.setStopDeadline(DeadlineMs);
        terminal->peer.run();
        const std::vector<std::unique_ptr<RawWebSocket>> handhelds =
            meshAttach(2, terminal->peer.serverPort(), QStringLiteral("wt-stop"));
        QCOMPARE(handhelds.size(), size_t(2));
        QTRY_COMPARE(terminal->peer.clientIds().size(), 2);

        g_peerTestHolds = 0;
        QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER hold_rows BEFORE INSERT ON `%1` "
                                       "BEGIN SELECT peer_test_hold(2); END").arg(slowTable)));
        QHash<QString, QStringList> sent; // handheld id: the uuids of its batch
        for (const auto &handheld : handhelds) {
            QJsonArray orders;
            QJsonArray receipts;
            for (int i = 0; i < BatchRows; ++i) {
                const QString order = QStringLiteral("%1-o%2").arg(handheld->id).arg(i);
                const QString receipt = QStringLiteral("%1-r%2").arg(handheld->id).arg(i);
                orders.append(QJsonObject{{"uuid", order}, {"updated_at", 1}});
                receipts.append(QJsonObject{{"uuid", receipt}, {"order_uuid", order}, {"updated_at", 1}});
                sent[handheld->id] << order << receipt;
            }
            handheld->sendText({{"type", "request"}, {"cmd", "sync"}, {"from", handheld->id},
                                {"request_id", "stop-" + handheld->id},
                                {"payload", QJsonObject{{"data", QJsonObject{{"order", orders},
                                                                             {"receipt", receipts}}}}}});
        }
        // The first batch is in its slow part, the other one behind it.
        QTRY_VERIFY_WITH_TIMEOUT(g_peerTestHolds > 0, 30000);
        terminal->peer.stop();
        terminal.reset();

        const auto column = [&db](const QString &sql) {
            QSet<QString> values;
            QSqlQuery query(db.db());
            if (query.exec(sql)) {
                while (query.next())
                    values.insert(query.value(0).toString());
            }
            return values;
        };
        const QSet<QString> stored = column("SELECT uuid FROM `order` UNION ALL SELECT uuid FROM receipt");
        const QSet<QString> journalled = column("SELECT entity_uuid FROM sync");
        qInfo("stored %lld, journalled %lld of %d rows", qint64(stored.size()),
              qint64(journalled.size()), 4 * BatchRows);
        QVERIFY2(stored.size() < 4 * BatchRows, "the stop fell into no batch");
        QTest::qWait(200);
        for (const auto &handheld : handhelds) {
            bool allKept = true;
            for (const QString &uuid : sent.value(handheld->id)) {
                QVERIFY2(stored.contains(uuid) == journalled.contains(uuid), qPrintable(uuid));
                allKept = allKept && stored.contains(uuid);
            }
            for (const QJsonObject &answer : handheld->answers()) {
                if (answer.value("status").toString() == "ok")
                    QVERIFY2(allKept, qPrintable(handheld->id));
            }
        }
    }
};

// The sync request ids a terminal has seen.
// What a master relays to a terminal that had not answered it when its
// link closed, and what a terminal stored while it stood in for its lost
// master, reach that terminal once it is back; a follower's syncs are
// counted at its master by the device they come from.
class TestWebSocketPeerRelayedSyncs : public QObject
{
    Q_OBJECT
private slots:
    void aRelayedSyncGoesAgainUnlessItWasAnswered_data()
    {
        QTest::addColumn<QString>("status"); // of the peer's answer; empty: none
        QTest::addColumn<int>("sentAgain");
        QTest::newRow("not answered before the link closed: sent again") << QString() << 1;
        QTest::newRow("answered ok before the link closed: not sent again") << QStringLiteral("ok") << 0;
        // It lost its master meanwhile, or its store failed: not stored.
        QTest::newRow("answered error before the link closed: sent again") << QStringLiteral("error") << 1;
    }

    void aRelayedSyncGoesAgainUnlessItWasAnswered()
    {
        QFETCH(QString, status);
        QFETCH(int, sentAgain);
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        RawWebSocket sender;
        QVERIFY(sender.attach(m.a.peer.serverPort(), "wt-sender"));
        QTRY_COMPARE(m.a.peer.clientIds().size(), 1);
        const auto relayed = [](const RawWebSocket &peer) {
            return std::count_if(peer.texts.begin(), peer.texts.end(),
                                 [](const QByteArray &text) { return text.contains(R"("request_id":"r-1")"); });
        };
        sender.sendFrame(RawWebSocket::Text, true, sender.syncText("r-1"));
        QTRY_COMPARE(relayed(m.peer), 1);
        if (!status.isEmpty())
            m.peer.sendText(okResponse(m.peer.id, "wt-sender", "r-1", status));
        QVERIFY(m.pingFromPeer()); // the answer, if any, was read
        m.peer.socket.abort();
        QTRY_VERIFY(m.a.peer.peerIds().isEmpty());

        RawWebSocket again;
        again.id = m.peer.id;
        QVERIFY(again.open(m.a.peer.serverPort()));
        again.sendText(peerHandshake(again.id, 2, freeTcpPort()));
        QTRY_COMPARE(m.a.peer.peerIds(), QStringList{again.id});
        const int pongs = again.pongs;
        again.sendFrame(RawWebSocket::Ping, true, {});
        QTRY_VERIFY(again.pongs > pongs); // all the terminal sent on registering came first
        QCOMPARE(relayed(again), sentAgain);
        QCOMPARE(sender.answer("r-1"), QStringLiteral("ok"));
    }

    // Terminal 5 loses its master 3 and is master itself for a while: the
    // sync its handheld sends meanwhile is stored and answered here, and
    // goes to 3 once 3 is back. A twin of 5 that only took itself for
    // master too is owed nothing: 5 was master all along.
    void whatAStandInMasterStoredReachesTheMasterBack_data()
    {
        QTest::addColumn<int>("threeUserId");
        QTest::addColumn<bool>("fromTerminal"); // the sync comes from a terminal, not the handheld
        QTest::addColumn<bool>("owed");
        QTest::newRow("the master it followed") << 3 << false << true;
        QTest::newRow("a twin of the same terminal user") << 5 << false << false;
        // That terminal reaches the master by itself once it is back.
        QTest::newRow("another terminal's sync, not its handheld's") << 3 << true << false;
    }

    void whatAStandInMasterStoredReachesTheMasterBack()
    {
        QFETCH(int, threeUserId);
        QFETCH(bool, fromTerminal);
        QFETCH(bool, owed);
        FollowerWithHandheld f(threeUserId);
        QVERIFY(f.attached);
        FakeEnd seven;
        if (fromTerminal)
            QVERIFY(seven.joinAsPeer(f.b, "qu-seven", 7, freeTcpPort()));
        QCOMPARE(f.b.peer.isMasterTerminal(), threeUserId == 5);
        f.three.socket.abort();
        QTRY_COMPARE(f.b.peer.peerIds(), fromTerminal ? QStringList{"qu-seven"} : QStringList());
        QTRY_VERIFY(f.b.peer.isMasterTerminal());
        const QJsonObject order{{"uuid", "o-alone"}, {"updated_at", 1}, {"number", "1"}};
        FakeEnd &sender = fromTerminal ? seven : f.handheld;
        const qsizetype heard = sender.received.size();
        sender.send(syncRequest(fromTerminal ? "qu-seven" : "wt-h1", "alone", {{"order", QJsonArray{order}}}));
        QVERIFY(sender.waitForMessages(heard + 1));
        QCOMPARE(sender.received.at(heard).value("status").toString(), QStringLiteral("ok"));

        FakeEnd back;
        QVERIFY(back.joinAsPeer(f.b, "qu-three", threeUserId, freeTcpPort()));
        QCOMPARE(f.b.peer.isMasterTerminal(), threeUserId == 5);
        const auto message = [&](const QString &type, const QString &requestId) {
            for (const QJsonObject &message : std::as_const(back.received)) {
                if (message.value("type") == QJsonValue(type) && message.value("request_id") == QJsonValue(requestId))
                    return message;
            }
            return QJsonObject();
        };
        // Anything owed went right behind 5's handshake, before this answer.
        back.send(syncRequest("qu-three", "probe"));
        QTRY_VERIFY(!message("response", "probe").isEmpty());
        const QJsonObject sentAgain = message("request", "alone");
        QCOMPARE(sentAgain.value("payload").toObject().value("data").toObject().value("order").toArray(),
                 owed ? QJsonArray{order} : QJsonArray());
    }

    // Each device on a follower's link has a writer turn of its own at the
    // master, as a handheld attached there has: while one device's syncs
    // wait for each other, another's goes to the writer beside them, not
    // behind them all.
    void eachDeviceOnATerminalsLinkHasAWriterTurnOfItsOwn()
    {
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        RawWebSocket &follower = m.peer;
        const auto passedOn = [&](const QString &device, const QString &id) {
            QJsonObject sync =
                syncRequest(follower.id, id, {{"order", QJsonArray{QJsonObject{{"uuid", id}, {"updated_at", 1}}}}});
            sync.insert("device", device);
            return sync;
        };
        {
            TurnHolder busyWriter(PatienceMs);
            follower.sendText(passedOn("wt-a", "a-1"));
            follower.sendText(passedOn("wt-a", "a-2"));
            follower.sendText(passedOn("wt-b", "b-1"));
            QVERIFY(m.pingFromPeer()); // every one read
            QTest::qWait(200); // b-1 waits for the writer, a-2 for a-1
        }
        QStringList answered;
        QVERIFY(QTest::qWaitFor([&] {
            answered.clear();
            for (const QJsonObject &answer : follower.answers()) {
                if (answer.value("type") == QJsonValue("response") && answer.value("status") == QJsonValue("ok"))
                    answered.append(answer.value("request_id").toString());
            }
            return answered.size() == 3;
        }, PatienceMs));
        QVERIFY2(answered.indexOf("b-1") < answered.indexOf("a-2"), qPrintable(answered.join(',')));
    }

    // A terminal's link naming a new device in each of thousands of syncs
    // while the writer is busy: only a few of their jobs run at once (each
    // holds a pool thread, or has the pool start another while it waits for
    // the writer), the rest wait in the link's turn. The process gains no
    // more threads than the places for jobs and the pool's own, and a
    // handheld's order sent beside the flood is stored and answered "ok",
    // as is every sync of the flood.
    void aLinkNamingANewDeviceInEachSyncStartsFewJobs()
    {
        constexpr int Syncs = 3000;
        ThreadsGained threads;
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        RawWebSocket &follower = m.peer;
        RawWebSocket handheld;
        QVERIFY(handheld.attach(m.a.peer.serverPort(), "wt-beside"));
        QTRY_COMPARE(m.a.peer.clientIds().size(), 1);
        const auto order = [](const QString &id) {
            return QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", id}, {"updated_at", 1}}}}};
        };
        const auto oks = [&](const QString &prefix) {
            qsizetype found = 0;
            for (const QJsonObject &answer : follower.answers()) {
                if (answer.value("type") == QJsonValue("response") && answer.value("status") == QJsonValue("ok")
                    && answer.value("request_id").toString().startsWith(prefix))
                    ++found;
            }
            return found;
        };
        {
            TurnHolder busyWriter(PatienceMs);
            threads.start();
            for (int i = 0; i < Syncs; ++i) {
                const QString id = QStringLiteral("flood-%1").arg(i);
                QJsonObject sync = syncRequest(follower.id, id, order(id));
                sync.insert("device", QStringLiteral("wt-%1").arg(i));
                follower.sendText(sync);
            }
            QVERIFY(m.pingFromPeer()); // every one read
            handheld.sendText(syncRequest(handheld.id, "beside", order("beside")));
        }
        QCOMPARE(handheld.answer("beside", PatienceMs), QStringLiteral("ok"));
        QCOMPARE(m.db.scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'beside'").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(oks("flood-"), qsizetype(Syncs), PatienceMs);
        QCOMPARE(m.db.scalar("SELECT COUNT(*) FROM `order`").toInt(), Syncs + 1);
        // The jobs running at once, and whatever else the pool ran.
        const int bound = WebSocketJobLimiter::MaxRunning + QThreadPool::globalInstance()->maxThreadCount() + 8;
        const int gained = threads.gained();
        QVERIFY2(gained <= bound, qPrintable(QStringLiteral("%1 threads more, at most %2").arg(gained).arg(bound)));
    }

    // What a terminal keeps for a peer past its cap gives up the oldest
    // texts, whose rows are the likeliest to have reached it by now; the
    // newest go to it again when it is back.
    void theKeptTextsPastTheCapGiveUpTheOldest()
    {
        // Four pass the cap by a few bytes; three fit.
        constexpr qsizetype Bytes = qsizetype(WebSocketUnansweredSyncs::MaxKeptBytes / 4);
        // One buffer under every text: they are told apart by their sizes.
        const QByteArray buffer(Bytes + 8, 'x');
        WebSocketUnansweredSyncs unanswered;
        for (int i = 0; i < 4; ++i) {
            const QByteArray text = QByteArray::fromRawData(buffer.constData(), Bytes + i);
            unanswered.sent("qu-peer", QStringLiteral("r-%1").arg(i), quint64(text.size()), text, i);
        }
        QVERIFY(unanswered.keptBytes() <= WebSocketUnansweredSyncs::MaxKeptBytes);
        unanswered.linkClosed("qu-peer", 10);
        QList<qsizetype> sizes;
        for (const QByteArray &text : unanswered.sendAgain("qu-peer", 20))
            sizes.append(text.size() - Bytes);
        QCOMPARE(sizes, (QList<qsizetype>{1, 2, 3}));
    }

    // How long a follower waits for the master's answer to a passed-on sync
    // grows by the MiB of the sync and of what the master may store first.
    void thePassOnBoundGrowsByTheMiB_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<qint64>("boundMs");
        constexpr qint64 Ahead = WebSocketSyncRelay::MasterAheadMiB;
        QTest::newRow("a one-row sync: the base and what may be stored first") << quint64(200) << 30000 + 3000 * Ahead;
        QTest::newRow("2 MiB") << (quint64(2) << 20) << 30000 + 3000 * (2 + Ahead);
        QTest::newRow("64 MiB and a little more") << ((quint64(64) << 20) + 100) << 30000 + 3000 * (64 + Ahead);
    }

    void thePassOnBoundGrowsByTheMiB()
    {
        QFETCH(quint64, bytes);
        QFETCH(qint64, boundMs);
        QCOMPARE(WebSocketSyncRelay::answerBoundMs(bytes, 30000, 3000), boundMs);
    }

    // The follower's link carries its handhelds' syncs, each naming its
    // device: while the master's writer is busy, each device has its own
    // slots, and only the one past its own bound hears "busy".
    void aFollowersSyncsAreCountedByTheirDevice()
    {
        constexpr int Bound = WebSocketJobLimiter::MaxDeviceSyncs;
        MasterWithRawPeer m;
        QVERIFY(m.registered);
        RawWebSocket &follower = m.peer;
        const auto tiny = [](const QString &from, const QString &id, const QString &device = QString()) {
            QJsonObject sync = syncRequest(from, id, {{"order", QJsonArray{QJsonObject{{"uuid", id}, {"updated_at", 1}}}}});
            if (!device.isEmpty())
                sync.insert("device", device);
            return sync;
        };
        const auto answers = [&](const QString &prefix, const QString &status) {
            qsizetype found = 0;
            for (const QJsonObject &answer : follower.answers()) {
                if (answer.value("type") == QJsonValue("response")
                    && answer.value("request_id").toString().startsWith(prefix) && answer.value("status") == status)
                    ++found;
            }
            return found;
        };
        {
            TurnHolder busyWriter(PatienceMs);
            for (int i = 0; i <= Bound; ++i)
                follower.sendText(tiny(follower.id, QStringLiteral("x-%1").arg(i), "wt-x"));
            // An older terminal names the device in "from".
            for (int i = 0; i < 2 * WebSocketJobLimiter::MaxJobs; ++i)
                follower.sendText(tiny("wt-y", QStringLiteral("y-%1").arg(i)));
            // An older terminal's, naming no device, count for the link itself.
            for (int i = 0; i <= WebSocketJobLimiter::MaxJobs; ++i)
                follower.sendText(tiny(QString(""), QStringLiteral("z-%1").arg(i)));
            QTRY_COMPARE(answers("x-", "error"), qsizetype(1));
            QVERIFY(m.pingFromPeer()); // every one read
            QCOMPARE(answers("z-", "error"), qsizetype(1));
            QCOMPARE(answers("y-", "error"), qsizetype(0));
            QCOMPARE(answers("x-", "ok") + answers("y-", "ok"), qsizetype(0)); // all wait for the writer
        }
        QTRY_COMPARE(answers("x-", "ok"), qsizetype(Bound));
        QTRY_COMPARE(answers("y-", "ok"), qsizetype(2 * WebSocketJobLimiter::MaxJobs));
        QTRY_COMPARE(answers("z-", "ok"), qsizetype(WebSocketJobLimiter::MaxJobs));
        for (const QJsonObject &answer : follower.answers()) {
            if (answer.value("status") == QJsonValue("error") && !answer.value("request_id").toString().startsWith("z-")) {
                QCOMPARE(answer.value("request_id").toString(), QStringLiteral("x-%1").arg(Bound));
                QCOMPARE(answer.value("error_description").toString(), WebSocketMessages::deviceBusyText());
            }
        }
    }
};

class TestWebSocketSeenSyncs : public QObject
{
    Q_OBJECT
private slots:
    // An id is kept until its request has ended, however many later ones
    // end meanwhile: its repeats wait for the first attempt's own outcome,
    // one per connection. Of the ended ones the newest are kept, up to the
    // number; an older one is a new request again.
    void anIdIsKeptUntilItsRequestHasEnded()
    {
        using Seen = WebSocketSeenSyncs::Seen;
        WebSocketSeenSyncs seen;
        QObject link;
        QObject otherLink;
        QList<WebSocketSeenSyncs::Outcome> heard;
        const auto hear = [&heard](const WebSocketSeenSyncs::Outcome &outcome) { heard.append(outcome); };
        QCOMPARE(seen.remember("first"), Seen::New);
        QCOMPARE(seen.remember("first"), Seen::InWork);
        QVERIFY(!seen.isAwaitedBy("first", &link));
        seen.await("first", &link, hear);
        QVERIFY(seen.isAwaitedBy("first", &link));
        QVERIFY(!seen.isAwaitedBy("first", &otherLink));
        for (int i = 0; i <= WebSocketSeenSyncs::Limit; ++i) {
            const QString id = QStringLiteral("later-%1").arg(i);
            QCOMPARE(seen.remember(id), Seen::New);
            seen.ended(id, {true, {}, {}});
        }
        QVERIFY(heard.isEmpty());
        QCOMPARE(seen.remember("first"), Seen::InWork);
        seen.await("first", &otherLink, hear);
        QCOMPARE(seen.remember("later-0"), Seen::New);
        WebSocketSeenSyncs::Outcome outcome{false, {}, {}};
        QCOMPARE(seen.remember("later-1", &outcome), Seen::Ended);
        QVERIFY(outcome.ok);
        seen.ended("first", {false, "disk full", "Журнал недоступен"});
        QCOMPARE(heard.size(), 2);
        for (const WebSocketSeenSyncs::Outcome &outcome : std::as_const(heard))
            QCOMPARE(outcome.errorDescription, QStringLiteral("disk full"));
        QVERIFY(!seen.isAwaitedBy("first", &link));
        QCOMPARE(seen.remember("first", &outcome), Seen::Ended);
        QVERIFY(!outcome.ok);
    }
};

// Links this terminal opened to another terminal: what it sends there goes
// in masked frames, as the side that opens a link must send them.
class TestWebSocketPeerOpenedLinks : public QObject
{
    Q_OBJECT
private slots:
    // Every way a large message leaves on such a link: a follower passing a
    // handheld's sync on to its master, the master relaying a sync to the
    // other terminals (two here), an answer of the handler, an answer passed
    // along from one terminal to another. The other ends, real
    // QWebSocketServers, read each whole, cut into frames as QWebSocket cuts
    // a message, and a small message sent right behind a large one after it.
    // The GUI thread takes the frames in and no more: it makes, frees or
    // parses no whole message (see GuiThreadTraffic) and hands the socket
    // no more than a slice at a time (a copy in pieces is looked for with
    // the message taken in already, see tst_websocketguithread.cpp). The
    // time it worked at a stretch is
    // printed; the benchmark (label "bench") measures the pass-on and the
    // relay for terminals in their own processes, side by side.
    void largeMessagesOnAnOpenedLinkLeaveTheGuiThread_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<int>("rows");
        // A million dense rows are about 60 MiB of text.
        QTest::newRow("a follower passes a sync on to its master")
            << "pass-on" << QStringList{"mmm"} << 1000000;
        QTest::newRow("the master relays a sync to the followers")
            << "relay" << QStringList{"sss", "ttt"} << 1000000;
        QTest::newRow("an answer to the other terminal") << "answer" << QStringList{"sss"} << 300000;
        QTest::newRow("an answer passed along to another terminal")
            << "forward" << QStringList{"sss", "ttt"} << 1000000;
    }

    void largeMessagesOnAnOpenedLinkLeaveTheGuiThread()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, others);
        QFETCH(int, rows);
        const bool passOn = path == QLatin1String("pass-on");
        const bool answer = path == QLatin1String("answer");
        const bool forward = path == QLatin1String("forward");
        const bool fromHandheld = !answer && !forward;
        // Built before anything connects.
        const QByteArray large = fromHandheld ? hallsSync("wt-large", "large", rows)
            : forward                         ? hallsAnswer(others.first(), others.last(), "large", rows)
                                              : QByteArray();
        PointDbFixture db(PointDbFixture::Started);
        if (answer)
            QVERIFY(storeHalls(db, rows));
        Terminal a(passOn ? 5 : 1, "aaa"); // a follower has the larger user id
        // What is measured is the GUI thread's work, not liveness: the other
        // ends, in this process, may answer a ping only after they read a
        // whole large message, longer than three ticks beside busy cores.
        a.peer.setPingInterval(3600 * 1000);
        a.peer.run();
        std::vector<std::unique_ptr<OpenedLinkEnd>> ends;
        for (const QString &id : std::as_const(others)) {
            ends.push_back(std::make_unique<OpenedLinkEnd>(id, passOn ? 1 : 5));
            a.peer.onPeerDiscovered("127.0.0.1", ends.back()->port());
        }
        QTRY_COMPARE(a.peer.peerIds().size(), others.size());
        for (const QString &id : std::as_const(others))
            QVERIFY(a.peer.isOutgoing(id));
        QTRY_COMPARE(a.peer.isMasterTerminal(), !passOn);
        QThreadPool::globalInstance()->waitForDone(); // the backlog read at registration

        // The handheld writes and reads on a thread of its own: what is
        // measured is the terminal's work alone.
        const quint16 port = a.peer.serverPort();
        std::atomic<bool> go{false};
        bool attached = !fromHandheld;
        QStringList statuses;
        std::unique_ptr<QThread> handheldThread(QThread::create([&] {
            if (!fromHandheld)
                return;
            RawWebSocket handheld;
            attached = handheld.attach(port, "wt-large");
            if (!attached || !QTest::qWaitFor([&] { return go.load(); }, PatienceMs))
                return;
            handheld.sendInFrames(large);
            handheld.sendInFrames(hallsSync("wt-large", "small", 2));
            if (!QTest::qWaitFor([&] { return handheld.texts.size() >= 2; }, PatienceMs))
                return;
            statuses = QStringList{handheld.answer("large"), handheld.answer("small")};
        }));
        handheldThread->start();
        auto joined = qScopeGuard([&] {
            go = true;
            handheldThread->wait();
        });
        if (fromHandheld)
            QTRY_COMPARE(a.peer.clientIds().size(), 1);

        QVERIFY(AllocationMeter::active());
        QVERIFY(SocketWriteMeter::active());
        GuiThreadWork work;
        GuiThreadTraffic traffic;
        work.start();
        traffic.start();
        go = true;
        if (answer)
            ends.front()->send({{"type", "request"}, {"cmd", "initDB"}, {"from", others.first()},
                                {"request_id", "load"}, {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}});
        if (forward) {
            ends.front()->send(large);
            ends.front()->send(hallsAnswer(others.first(), others.last(), "small", 2));
        }
        const QString type = fromHandheld ? QStringLiteral("request") : QStringLiteral("response");
        const QString cmd = fromHandheld ? QStringLiteral("sync") : QStringLiteral("initDB");
        const QList<qsizetype> expected = answer ? QList<qsizetype>{rows} : QList<qsizetype>{rows, 2};
        // An answer passed along reaches only the terminal it is for.
        const auto first = forward ? ends.end() - 1 : ends.begin();
        for (auto end = first; end != ends.end(); ++end)
            QVERIFY(QTest::qWaitFor([&] { return (*end)->received(type, cmd).size() >= expected.size(); },
                                    PatienceMs));
        QVERIFY(QTest::qWaitFor([&] { return handheldThread->isFinished(); }, PatienceMs));
        QThreadPool::globalInstance()->waitForDone(); // what is freed on the pool, so that it is not freed here
        traffic.stop();
        work.tick.stop();
        qInfo("%s, %lld MiB on links this terminal opened: the GUI thread worked at most %lld ms between ticks "
              "(%lld ms by the wall clock); %s",
              qPrintable(path), qint64((*first)->received(type, cmd).first().bytes >> 20), qint64(work.longest),
              qint64(work.longestStop), qPrintable(traffic.figures()));
        QVERIFY(attached);
        if (fromHandheld)
            QCOMPARE(statuses, (QStringList{"ok", "ok"}));
        const qsizetype frameBytes = qsizetype(QWebSocket().outgoingFrameSize());
        for (auto end = first; end != ends.end(); ++end) {
            const QList<OpenedLinkEnd::Received> messages = (*end)->received(type, cmd);
            QList<qsizetype> received;
            for (const OpenedLinkEnd::Received &message : messages)
                received.append(message.rows);
            QCOMPARE(received, expected);
            QCOMPARE(messages.first().frames, int((messages.first().bytes + frameBytes - 1) / frameBytes));
        }
        const QByteArray reference = large.isEmpty() ? hallsAnswer(others.first(), "aaa", "load", rows) : large;
        const QString whole = traffic.wholeMessageWork(reference.size(), GuiThreadTraffic::parseBlocks(reference));
        QVERIFY2(whole.isEmpty(), qPrintable("the GUI thread " + whole));
        QVERIFY2(traffic.largestWrite <= quint64(WebSocketTextFrame::SliceBytes),
                 qPrintable(QStringLiteral("the GUI thread handed a socket %1 bytes at once").arg(traffic.largestWrite)));
    }
};

VX4_REGISTER_TEST(TestWebSocketPeerLinks)
VX4_REGISTER_TEST(TestWebSocketPeerRouting)
VX4_REGISTER_TEST(TestWebSocketPeerLiveness)
VX4_REGISTER_TEST(TestWebSocketPeerChanges)
VX4_REGISTER_TEST(TestWebSocketPeerLimits)
VX4_REGISTER_TEST(TestWebSocketPeerAccount)
VX4_REGISTER_TEST(TestWebSocketPeerStop)
VX4_REGISTER_TEST(TestWebSocketPeerRelayedSyncs)
VX4_REGISTER_TEST(TestWebSocketSeenSyncs)
VX4_REGISTER_TEST(TestWebSocketPeerOpenedLinks)
#include "tst_websocketpeer.moc"
