#include "allocationmeter.h"
#include "meshnodeprocess.h"
#include "rawwebsocket.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUuid>
#include <QWebSocket>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace {
QJsonObject meshOrder(const QString &uuid, int number)
{
    return {{"uuid", uuid},
            {"shift_uuid", "shift-mesh"},
            {"number", QString::number(number)},
            {"status", "cooking"},
            {"is_paid", 1},
            {"created_at", 1700000000 + number},
            {"updated_at", 1700000000 + number}};
}

QString meshCompact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Puts an order first in `rows` (a JSON array's text, of rows counted by
// their "uuid") whose write a node told "hold-writes" keeps open; the rows
// it added, as its "uuid" and "shift_uuid" would count two.
qint64 meshWithHeldOrder(QByteArray &rows)
{
    QJsonObject held = meshOrder(QUuid::createUuid().toString(QUuid::WithoutBraces), 0);
    held.insert("comment", "hold");
    rows.insert(1, meshCompact(held).toUtf8() + ',');
    return 1;
}

// A waiter handheld: a raw client link to one terminal.
class MeshHandheld
{
public:
    bool attach(quint16 port)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            answers.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, MESH_WAIT_MS))
            return false;
        send({{"type", "handshake"}, {"from", "wt-probe"}, {"role", "client"}, {"long_name", "waiter"},
              {"terminal_name", "Probe"}});
        return true;
    }

    void send(const QJsonObject &message)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    void sendSync(const QString &requestId, const QJsonObject &order)
    {
        send({{"type", "request"}, {"cmd", "sync"}, {"from", "wt-probe"}, {"request_id", requestId},
              {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{order}}}}}}});
    }

    // The answer to `requestId`; empty when none came within the wait.
    QJsonObject answer(const QString &requestId)
    {
        QJsonObject found;
        // A missed answer is told by the empty result.
        (void)QTest::qWaitFor([&] {
            for (const QJsonObject &candidate : std::as_const(answers)) {
                if (candidate.value("request_id").toString() == requestId)
                    found = candidate;
            }
            return !found.isEmpty();
        }, MESH_WAIT_MS);
        return found;
    }

    QWebSocket socket;
    QList<QJsonObject> answers;
};

// A sync of about `bytes` of halls: a table a terminal takes only from its
// server, so a sync of them is parsed and not stored.
QByteArray meshHallsSync(const QByteArray &from, const QByteArray &requestId, qsizetype bytes)
{
    return R"({"cmd":"sync","from":")" + from + R"(","payload":{"data":{"hall":)"
        + RawWebSocket::denseRows(QString::fromUtf8(requestId), bytes) + R"(}},"request_id":")" + requestId
        + R"(","type":"request"})";
}

bool meshHasRow(const QJsonObject &answer)
{
    return answer.value("row").isObject();
}

// Whether the last "peers" event of `node` lists `uuid` online.
bool meshOnline(const MeshNodeProcess &node, const QString &uuid)
{
    for (qsizetype i = node.events.size() - 1; i >= 0; --i) {
        if (node.events.at(i).value("event") != "peers")
            continue;
        for (const QJsonValue &device : node.events.at(i).value("peers").toArray()) {
            if (device.toObject().value("uuid").toString() == uuid)
                return true;
        }
        return false;
    }
    return false;
}

// The sent flags of an entity's journal rows.
QList<int> meshJournal(const QJsonObject &answer)
{
    QList<int> flags;
    for (const QJsonValue &row : answer.value("rows").toArray())
        flags.append(row.toObject().value("is_sync").toInt());
    return flags;
}
}

// Terminals 3 (master) and 5, each its own process, 5's work account
// lowered and its storing slowed; handhelds on 3 to stream batches from and
// one on 5, all sending heartbeats.
struct MeshFollowerStream
{
    explicit MeshFollowerStream(quint16 discovery) : master(3, discovery), follower(5, discovery) {}

    // Empty once all is in place, else what is not.
    QString setUp(qint64 work, int slowRows, int handhelds, const QString &prefix)
    {
        if (!meshLinked(master, follower))
            return "not linked: " + follower.output();
        follower.ask(QStringLiteral("budgets %1 %2").arg(work).arg(qint64(WebSocketPeer::MaxHeldBytes)), "budgets");
        if (!follower.ask(QStringLiteral("slow-store order %1").arg(slowRows), "slow-store").value("done").toBool())
            return QStringLiteral("no slow store");
        senders = meshAttach(handhelds, master.port(), prefix);
        if (senders.size() != size_t(handhelds) || !local.attach(quint16(follower.port()), "wt-local"))
            return QStringLiteral("handhelds not attached");
        QList<RawWebSocket *> beating{&local};
        for (const auto &sender : senders)
            beating.append(sender.get());
        beats = std::make_unique<RawHeartbeats>(beating);
        return {};
    }
    qint64 count() { return follower.ask("count order", "count").value("rows").toInteger(); }

    MeshNodeProcess master;
    MeshNodeProcess follower;
    std::vector<std::unique_ptr<RawWebSocket>> senders;
    RawWebSocket local; // on the follower
    std::unique_ptr<RawHeartbeats> beats;
};

// What a lone terminal peaks at with one sync of `bytes` from `handheld`,
// attached as `id`; 0 when that sync was not answered "ok".
qint64 meshPeakAlone(MeshNodeProcess &node, RawWebSocket &handheld, const QString &id, qsizetype bytes)
{
    const int port = node.port();
    if (port <= 0 || !handheld.attach(quint16(port), id))
        return 0;
    handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText(id + "-alone", bytes));
    // A message of this size takes a while on two busy cores.
    if (handheld.answer(id + "-alone", 4 * MESH_WAIT_MS) != QLatin1String("ok"))
        return 0;
    return meshPeakRss(node.process.processId());
}

// Each handheld streams one text frame of `bytes` blanks, a mebibyte at a
// time in turn, until it is sent whole or its connection is closed (the
// terminal takes paused connections in turn: forty of the largest take
// about a minute, longer on busy cores). One whose frame is sent sends a
// heartbeat every 5 s, as a real handheld does, while the others go on.
void meshStreamFrames(const std::vector<std::unique_ptr<RawWebSocket>> &handhelds, quint64 bytes)
{
    QElapsedTimer beat;
    beat.start();
    constexpr qint64 chunk = 1024 * 1024;
    const QByteArray blanks(chunk, ' ');
    std::vector<quint64> sent(handhelds.size(), 0);
    for (const auto &handheld : handhelds)
        handheld->socket.write(RawWebSocket::header(RawWebSocket::Text, true, bytes));
    QElapsedTimer clock;
    clock.start();
    bool streaming = true;
    while (streaming && clock.elapsed() < 600000) {
        streaming = false;
        for (size_t i = 0; i < handhelds.size(); ++i) {
            QTcpSocket &socket = handhelds[i]->socket;
            if (sent[i] == bytes && handhelds[i]->isOpen() && beat.elapsed() >= 5000)
                handhelds[i]->sendHeartbeat(QStringLiteral("beat-%1").arg(i));
            if (sent[i] == bytes || socket.state() != QAbstractSocket::ConnectedState)
                continue;
            streaming = true;
            if (socket.bytesToWrite() >= chunk)
                continue;
            const qint64 part = qMin<qint64>(chunk, qint64(bytes - sent[i]));
            socket.write(blanks.constData(), part);
            sent[i] += quint64(part);
        }
        if (beat.elapsed() >= 5000)
            beat.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (const auto &handheld : handhelds) {
        // Written out, or closed by the terminal.
        (void)QTest::qWaitFor([&] { return handheld->socket.bytesToWrite() == 0 || !handheld->isOpen(); }, 30000);
    }
}

// Three terminals of one point (user ids 3, 5 and 7), each its own process,
// finding each other over loopback.
class TestMeshProcesses : public QObject
{
    Q_OBJECT
private slots:
    void threeTerminalsShareTheirChanges()
    {
        const quint16 discovery = meshFreeUdpPort();
        std::vector<std::unique_ptr<MeshNodeProcess>> nodes;
        for (int id : {3, 5, 7})
            nodes.push_back(std::make_unique<MeshNodeProcess>(id, discovery));
        auto stopAll = qScopeGuard([&] { nodes.clear(); });
        MeshNodeProcess &n3 = *nodes.at(0);
        MeshNodeProcess &n5 = *nodes.at(1);
        MeshNodeProcess &n7 = *nodes.at(2);
        for (auto &node : nodes)
            QVERIFY2(node->port() > 0, qPrintable(node->output()));

        // Everyone sees the other two, and 3 is the master everywhere.
        auto linked = [&] {
            return n3.peers().size() == 2 && n5.peers().size() == 2 && n7.peers().size() == 2
                && n5.peers().value(3) && n7.peers().value(3) && n3.isMaster() && !n5.isMaster()
                && !n7.isMaster();
        };
        QVERIFY2(QTest::qWaitFor(linked, MESH_WAIT_MS), qPrintable(n7.output()));
        QVERIFY(!n3.peers().value(5) && !n3.peers().value(7));

        // A change on 7 reaches 3 and 5; the master journals it for the
        // server, and its "ok" marks it delivered on 7.
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(n7.ask("journal order " + meshCompact(meshOrder(first, 1)), "journaled").value("uuid").toString(),
                 first);
        QVERIFY(n3.askUntil("row order " + first, "row", meshHasRow));
        QVERIFY(n5.askUntil("row order " + first, "row", meshHasRow));
        QVERIFY(n7.askUntil("journal-of " + first, "journal",
                            [](const QJsonObject &a) { return meshJournal(a) == QList<int>{1}; }));
        // Journalled on the master for the server (none here, so unsent).
        // It may be there twice: 7 re-sends its unsent rows to every peer on
        // a new link, and 5 passes them on to the master under a request id
        // of its own; the server takes each row as an upsert.
        const QList<int> onMaster = meshJournal(n3.ask("journal-of " + first, "journal"));
        QVERIFY(!onMaster.isEmpty() && !onMaster.contains(1));
        QCOMPARE(meshJournal(n5.ask("journal-of " + first, "journal")), QList<int>{});

        // Without 3, 5 takes over and journals the next change.
        n3.kill();
        QVERIFY2(QTest::qWaitFor([&] {
            return n5.isMaster() && n7.peers().size() == 1 && n7.peers().value(5);
        }, MESH_WAIT_MS), qPrintable(n5.output()));
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        n7.ask("journal order " + meshCompact(meshOrder(second, 2)), "journaled");
        QVERIFY(n5.askUntil("journal-of " + second, "journal",
                            [](const QJsonObject &a) { return meshJournal(a) == QList<int>{0}; }));
        QVERIFY(n7.askUntil("journal-of " + second, "journal",
                            [](const QJsonObject &a) { return meshJournal(a) == QList<int>{1}; }));

        // A handheld may not have the database removed.
        MeshHandheld handheld;
        QVERIFY(handheld.attach(n5.port()));
        handheld.send({{"type", "request"}, {"cmd", "runFlow"}, {"from", "wt-probe"}, {"request_id", "flow-1"},
                       {"flow_name", "remove_db"}, {"args", QJsonObject{}}});
        const QJsonObject answer = handheld.answer("flow-1");
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("error_message").toString(), QStringLiteral("Действие недоступно"));
        QVERIFY(meshHasRow(n5.ask("row order " + first, "row")));
        handheld.socket.close();

        for (auto *node : {&n5, &n7}) {
            node->process.write("quit\n");
            // Its mesh alone may take the 10 s of its stop deadline.
            QVERIFY(node->process.waitForFinished(MESH_WAIT_MS));
        }
    }
    // Terminals 3 (master) and 5 with a handheld on 5: the handheld's
    // changes are kept by the master's journal, or the handheld hears
    // "error" and keeps them.
    void aHandheldOnATerminalThatIsNotMaster()
    {
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess n3(3, discovery);
        MeshNodeProcess n5(5, discovery);
        QVERIFY2(n3.port() > 0 && n5.port() > 0, qPrintable(n5.output()));
        QVERIFY2(QTest::qWaitFor([&] {
            return n3.peers().size() == 1 && n5.peers().value(3) && n3.isMaster() && !n5.isMaster();
        }, MESH_WAIT_MS), qPrintable(n5.output()));
        MeshHandheld handheld;
        QVERIFY(handheld.attach(n5.port()));

        // Stored and journalled for the server by the master, shown on 5 too.
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        handheld.sendSync("sync-1", meshOrder(first, 1));
        QCOMPARE(handheld.answer("sync-1").value("status").toString(), QStringLiteral("ok"));
        QVERIFY(meshHasRow(n3.ask("row order " + first, "row")));
        QCOMPARE(meshJournal(n3.ask("journal-of " + first, "journal")), QList<int>{0});
        QVERIFY(n5.askUntil("row order " + first, "row", meshHasRow));

        // The master cannot journal: its "error" reaches the handheld.
        QVERIFY(n3.ask("journal-fails 1", "journal-fails").value("done").toBool());
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        handheld.sendSync("sync-2", meshOrder(second, 2));
        QCOMPARE(handheld.answer("sync-2").value("status").toString(), QStringLiteral("error"));
        QCOMPARE(meshJournal(n3.ask("journal-of " + second, "journal")), QList<int>{});
        QVERIFY(n3.ask("journal-fails 0", "journal-fails").value("done").toBool());

        // Flows of the handheld run on 5: unknown, not allowed, allowed.
        struct FlowCase
        {
            const char *name;
            const char *status;
            const char *message;
        };
        const FlowCase flows[] = {{"no_such_flow", "error", "Неизвестное действие"},
                                  {"remove_db", "error", "Действие недоступно"},
                                  {"reset_selected_order", "ok", ""}};
        for (const FlowCase &flow : flows) {
            const QString id = QStringLiteral("flow-%1").arg(QLatin1String(flow.name));
            handheld.send({{"type", "request"}, {"cmd", "runFlow"}, {"from", "wt-probe"}, {"request_id", id},
                           {"flow_name", flow.name}, {"args", QJsonObject{}}});
            const QJsonObject answer = handheld.answer(id);
            QCOMPARE(answer.value("status").toString(), QString::fromUtf8(flow.status));
            QCOMPARE(answer.value("error_message").toString(), QString::fromUtf8(flow.message));
            if (QByteArray(flow.name) == "no_such_flow")
                QCOMPARE(answer.value("error_description").toString(), QString());
        }

        // The master goes while a change is on its way to it: "error". With
        // 3 gone, 5 is the master and takes the change sent again.
        const QString third = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(::kill(pid_t(n3.process.processId()), SIGSTOP), 0);
        handheld.sendSync("sync-3", meshOrder(third, 3));
        QVERIFY(n5.askUntil("row order " + third, "row", meshHasRow)); // passed on by now
        n3.kill();
        QCOMPARE(handheld.answer("sync-3").value("status").toString(), QStringLiteral("error"));
        QVERIFY(QTest::qWaitFor([&] { return n5.isMaster(); }, MESH_WAIT_MS));
        handheld.sendSync("sync-3-again", meshOrder(third, 3));
        QCOMPARE(handheld.answer("sync-3-again").value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(meshJournal(n5.ask("journal-of " + third, "journal")), QList<int>{0});

        handheld.socket.close();
        n5.process.write("quit\n");
        QVERIFY(n5.process.waitForFinished(10000));
    }

    // Terminals 3 (master) and 5, a handheld on each, each sending a batch
    // whose writing keeps the database locked longer than a writer waits
    // for it (its busy timeout, 5 s) at the same moment: the master stores
    // both, one after the other, and journals each row once; both handhelds
    // hear "ok", and both terminals hold every row.
    void slowBatchesFromTwoTerminalsBothEndOk()
    {
        constexpr int HoldMs = 7000;
        constexpr int Rows = 200;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess n3(3, discovery);
        MeshNodeProcess n5(5, discovery);
        QVERIFY2(meshLinked(n3, n5), qPrintable(n5.output()));
        for (MeshNodeProcess *node : {&n3, &n5})
            QVERIFY(node->ask(QStringLiteral("hold-writes %1").arg(HoldMs), "hold-writes").value("done").toBool());
        // The follower's handheld waits for the master's answer, which comes
        // after both batches are written there.
        n5.ask(QStringLiteral("pass-on-timeout %1").arg(10 * HoldMs), "pass-on-timeout");
        RawWebSocket onMaster;
        RawWebSocket onFollower;
        QVERIFY(onMaster.attach(quint16(n3.port()), "wt-on-3"));
        QVERIFY(onFollower.attach(quint16(n5.port()), "wt-on-5"));
        RawHeartbeats beats({&onMaster, &onFollower});
        QStringList uuids;
        const auto batch = [&uuids](const QString &seed) {
            QJsonArray rows;
            for (int i = 0; i < Rows; ++i) {
                const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                QJsonObject order = meshOrder(uuid, i + 1);
                order.insert("comment", i == 0 ? "hold" : seed);
                rows.append(order);
                uuids.append(uuid);
            }
            return QJsonDocument(rows).toJson(QJsonDocument::Compact);
        };
        const QByteArray fromMaster = batch("on 3");
        const QByteArray fromFollower = batch("on 5");
        onMaster.sendRows("slow-on-3", fromMaster);
        onFollower.sendRows("slow-on-5", fromFollower);
        QCOMPARE(onMaster.answer("slow-on-3", 12 * HoldMs), QStringLiteral("ok"));
        QCOMPARE(onFollower.answer("slow-on-5", 12 * HoldMs), QStringLiteral("ok"));
        for (MeshNodeProcess *node : {&n3, &n5}) {
            QVERIFY2(node->askUntil("count order", "count",
                                    [](const QJsonObject &a) { return a.value("rows").toInteger() == 2 * Rows; }),
                     qPrintable(node->output()));
        }
        // Journalled once each, for the server, by the master alone: the
        // held row of each batch and one row beside it.
        for (const QString &uuid : {uuids.at(0), uuids.at(1), uuids.at(Rows), uuids.at(Rows + 1)}) {
            QCOMPARE(meshJournal(n3.ask("journal-of " + uuid, "journal")), QList<int>{0});
            QCOMPARE(meshJournal(n5.ask("journal-of " + uuid, "journal")), QList<int>{});
        }
    }

    // Dense syncs from one handheld, one and then four sent back to back:
    // each is answered "ok" or "busy", they are parsed off the GUI thread
    // and applied one at a time, so four cost little more than one, and
    // the GUI thread never parses them (how long it works at a stretch is
    // measured here and bounded in the benchmark beside this test).
    void denseSyncsFromOneHandheld()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        constexpr qsizetype Size = 16 * MiB;
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        const qint64 pid = node.process.processId();
        RawWebSocket handheld;
        QVERIFY(handheld.attach(quint16(port), "wt-dense"));
        RawHeartbeats beats({&handheld}); // the syncs take long on two busy cores
        node.ask("stalls", "stalls");
        const QByteArray first = RawWebSocket::denseRows("one", Size);
        handheld.sendRows("one", first);
        QCOMPARE(handheld.answer("one", MESH_PATIENCE_MS), QStringLiteral("ok"));
        const qint64 one = meshPeakRss(pid);
        const qint64 work = node.ask("stalls", "stalls").value("work_ms").toInteger(-1);
        const QStringList ids{"four-1", "four-2", "four-3", "four-4"};
        for (const QString &id : ids)
            handheld.sendRows(id, RawWebSocket::denseRows(id, Size));
        QStringList statuses;
        for (const QString &id : ids)
            statuses.append(handheld.answer(id, 240000));
        const qint64 four = meshPeakRss(pid);
        qInfo("dense syncs of %lld MiB: one peaks at %lld MiB, four from one handheld at %lld MiB (%s); "
              "the GUI thread worked at most %lld ms at a stretch while one arrived",
              qint64(Size / MiB), one >> 20, four >> 20, qPrintable(statuses.join(',')), work);
        QCOMPARE(statuses.first(), QStringLiteral("ok"));
        for (const QString &status : std::as_const(statuses))
            QVERIFY2(status == "ok" || status == "error", qPrintable(statuses.join(',')));
        QVERIFY2(four <= one + 8 * Size,
                 qPrintable(QStringLiteral("four peak at %1 MiB, one at %2 MiB").arg(four >> 20).arg(one >> 20)));
        QVERIFY(node.ask("count order", "count").value("rows").toInteger() >= first.count("uuid"));
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // Terminals 3 (master) and 5: two handhelds on 3 send four batches
    // each at once; 3 passes all of them on to 5 over the one link, and 5
    // stores every row (none refused for the link's number of jobs).
    void aFollowerStoresEveryBatchItsMasterPassesOn()
    {
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess n3(3, discovery);
        MeshNodeProcess n5(5, discovery);
        QVERIFY2(meshLinked(n3, n5), qPrintable(n5.output()));
        const auto handhelds = meshAttach(2, n3.port(), "wt-batches");
        QCOMPARE(handhelds.size(), size_t(2));
        const qint64 rows = meshSendBatches(handhelds, 4, 128 * 1024);
        QCOMPARE(meshBatchAnswers(handhelds, 4, MESH_WAIT_MS), QStringList(8, QStringLiteral("ok")));
        QVERIFY2(n5.askUntil("count order", "count",
                             [&](const QJsonObject &a) { return a.value("rows").toInteger() == rows; }),
                 qPrintable(n5.output()));
    }

    // Large messages that are not syncs (heartbeats carrying dense rows)
    // are parsed and dropped: the heap their parse built is given back, so
    // the terminal's memory comes back near where it was, without anyone
    // trimming it from outside.
    void memoryComesBackAfterLargeMessagesThatAreNotSyncs()
    {
        constexpr qint64 MiB = 1024 * 1024;
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        RawWebSocket handheld;
        QVERIFY(handheld.attach(quint16(port), "wt-beats"));
        handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText("warm"));
        QCOMPARE(handheld.answer("warm"), QStringLiteral("ok"));
        const auto resident = [&] { return qint64(node.ask("resident", "resident").value("bytes").toDouble()); };
        const qint64 before = resident();
        const qint64 pid = node.process.processId();
        for (int i = 0; i < 2; ++i) {
            const QByteArray head = "{\"cmd\":\"heartbeat\",\"from\":\"wt-beats\",\"request_id\":\"beat-"
                + QByteArray::number(i) + "\",\"type\":\"request\",\"payload\":{\"rows\":";
            const QByteArray rows = RawWebSocket::denseRows(QStringLiteral("beat-%1").arg(i), 16 * MiB);
            handheld.socket.write(RawWebSocket::header(RawWebSocket::Text, true, quint64(head.size() + rows.size() + 2))
                                  + head);
            handheld.socket.write(rows);
            handheld.socket.write("}}");
        }
        // Read in the order they came: the heartbeats are dropped by then.
        handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText("after"));
        QCOMPARE(handheld.answer("after", 120000), QStringLiteral("ok"));
        qint64 after = 0;
        const bool back = QTest::qWaitFor([&] { return (after = resident()) <= before + 48 * MiB; }, 20000);
        qInfo("two dense heartbeats of 16 MiB: peak %lld MiB, resident %lld MiB before and %lld MiB after",
              meshPeakRss(pid) / MiB, before / MiB, after / MiB);
        QVERIFY2(back, qPrintable(QStringLiteral("%1 MiB, %2 MiB before").arg(after / MiB).arg(before / MiB)));
    }

    // Terminals 3 (master) and 5, whose storing is slowed: handhelds on 3
    // send more batches than 5 holds, and 3 passes each on as it stores it.
    // 5 reads its master's link no further while what came on it does not
    // fit its account, so its memory stays within its account, its byte
    // budget and three batches over what one batch costs it alone; TCP
    // holds 3 back, which answers its senders "busy" once what waits for 5
    // fills its own budget, and the link is not cut: every batch is stored
    // on 5 in the end.
    void aSlowFollowerHoldsItsMasterBack()
    {
        constexpr qint64 MiB = 1024 * 1024;
        MeshFollowerFlood flood;
        flood.followerBudgets = QStringLiteral("%1 %2").arg(32 * MiB).arg(16 * MiB);
        flood.masterBudgets = QStringLiteral("%1 %2").arg(qint64(WebSocketPeer::MaxWorkBytes)).arg(64 * MiB);
        QVERIFY2(flood.run(), qPrintable(flood.failure));
        // Once a hold lifts, the follower reads what the kernel buffered for
        // the link at once (up to tcp_rmem's largest, held as UTF-16).
        QFile rmem(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
        const QList<QByteArray> sizes = rmem.open(QIODevice::ReadOnly) ? rmem.readAll().simplified().split(' ')
                                                                       : QList<QByteArray>();
        const qint64 kernelBuffer = sizes.size() == 3 ? sizes.at(2).toLongLong() : 32 * MiB;
        const qint64 bound = flood.alone + 32 * MiB + 16 * MiB + 3 * flood.bytes + 2 * kernelBuffer;
        qInfo("%d batches of %lld MiB to a slow follower: its peak %lld MiB (alone %lld MiB, bound %lld MiB), "
              "%d \"busy\" answers, %lld of %lld rows stored",
              flood.handhelds * flood.batches + 1, flood.bytes / MiB, flood.peak / MiB, flood.alone / MiB,
              bound / MiB, flood.busy, flood.stored, flood.rows);
        QCOMPARE(flood.stored, flood.rows);
        QVERIFY(flood.linkKept);
        QVERIFY2(flood.peak <= bound,
                 qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(flood.peak / MiB).arg(bound / MiB)));
    }

    // A handheld that stops reading beside one that sends large syncs: the
    // master passes each sync on to it until what waits for it passes its
    // cap; then it is closed, and the terminal's memory stays bounded. Ten
    // syncs of 60 MiB are enough: without the cap the sender would hear
    // "busy" for good once the copies waiting for the reader fill the budget.
    void aHandheldThatStopsReadingIsClosed()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        constexpr int Syncs = 10;
        MeshNodeProcess node(3, meshFreeUdpPort());
        RawWebSocket sender;
        const qint64 alone = meshPeakAlone(node, sender, "wt-sender", 60 * MiB);
        QVERIFY2(alone > 0, qPrintable(node.output()));
        const quint16 port = quint16(node.port());
        const qint64 pid = node.process.processId();
        const qint64 bound = alone + qint64(WebSocketPeer::MaxHeldBytes) + 64 * MiB;

        RawWebSocket reader;
        QVERIFY(reader.attach(port, "wt-reader"));
        reader.sendFrame(RawWebSocket::Text, true, reader.syncText("reader-hello"));
        QCOMPARE(reader.answer("reader-hello"), QStringLiteral("ok"));
        reader.stopReading();
        const auto readerOnline = [&] { return meshOnline(node, "wt-reader"); };
        QVERIFY(QTest::qWaitFor(readerOnline, MESH_WAIT_MS));
        for (int i = 0; i < Syncs; ++i) {
            // "busy" while the copies queued for the reader leave no room
            // for this one's; sent again, as a handheld does, until the
            // reader is closed at its cap and what waited for it goes.
            QString status;
            for (int attempt = 0; status != QLatin1String("ok") && attempt < 20; ++attempt) {
                const QString id = QStringLiteral("big-%1-%2").arg(i).arg(attempt);
                sender.sendFrame(RawWebSocket::Text, true, sender.syncText(id, 60 * MiB));
                status = sender.answer(id, MESH_WAIT_MS);
                if (status == QLatin1String("error"))
                    QTest::qWait(500);
            }
            QCOMPARE(status, QStringLiteral("ok"));
        }
        QVERIFY2(QTest::qWaitFor([&] { return !readerOnline(); }, MESH_WAIT_MS), qPrintable(node.output()));
        const qint64 peak = meshPeakRss(pid);
        qInfo("%d syncs of 60 MiB beside a stopped reader: peak %lld MiB, alone %lld MiB", Syncs, peak >> 20,
              alone >> 20);
        QVERIFY2(peak <= bound,
                 qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(peak >> 20).arg(bound >> 20)));
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // A handheld asks for the point's orders (about 60 MiB of dense rows)
    // and reads nothing more, so the answer waits in the terminal; then its
    // link ends, 8 times by a new link under its id and 8 times by its
    // silence. Each ended link is aborted when its close does not finish,
    // gives back what waited for it and leaves the list of devices, and the
    // terminal's memory comes back to where it was after the first one.
    void aClosedLinkGivesBackItsMemory()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr int Rounds = 8;
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        const qint64 pid = node.process.processId();
        QVERIFY(node.ask("orders 110000", "orders").value("done").toBool());
        QVERIFY(!node.ask("close-grace 1000", "close-grace").isEmpty());
        // The answers built meanwhile leave free pages in the allocator's
        // arenas; what the links held is measured without them.
        const auto live = [&] { return qint64(node.ask("live", "live").value("bytes").toDouble()); };
        // What the peer server holds, and whether a link is still closing.
        const auto held = [&](bool *closing = nullptr) {
            const QJsonObject answer = node.ask("held", "held");
            if (closing)
                *closing = answer.value("closing").toInt() > 0;
            return qint64(answer.value("bytes").toDouble());
        };
        const auto nothingHeld = [&] {
            return QTest::qWaitFor([&] {
                bool closing = true;
                return held(&closing) == 0 && !closing;
            }, MESH_WAIT_MS);
        };
        std::vector<std::unique_ptr<RawWebSocket>> links;
        // A new link under `id` asks for the orders and stops reading; empty
        // once the links ended before it are gone and most of its answer
        // waits for it, else what was seen. The node reads the test's
        // questions and the link's frames apart, so it may answer one before
        // it has seen the link at all: the link asks only once what the
        // link it replaces held is given back, and what is held afterwards
        // can be its answer alone. One to be ended by its silence sends
        // heartbeats from the start, on a clock of its own (the waits are
        // round trips to a node building a large answer), so that only its
        // silence afterwards ends it.
        const auto stall = [&](const QString &id, bool heartbeats) {
            links.push_back(std::make_unique<RawWebSocket>());
            RawWebSocket &reader = *links.back();
            if (!reader.attach(quint16(port), id))
                return QStringLiteral("%1 not let in").arg(id);
            QTimer beats;
            beats.setInterval(500);
            QObject::connect(&beats, &QTimer::timeout, &beats, [&reader, &id] {
                reader.sendText({{"type", "request"}, {"cmd", "heartbeat"}, {"from", id}, {"request_id", "hb"}});
            });
            if (heartbeats)
                beats.start();
            if (!nothingHeld())
                return QStringLiteral("%1: what the links before it held was not given back").arg(id);
            reader.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            reader.sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", id},
                             {"request_id", QStringLiteral("load-%1").arg(links.size())},
                             {"payload", QJsonObject{{"tables", QJsonArray{"order"}}}}});
            reader.stopReading();
            qint64 bytes = 0;
            bool closing = true;
            if (QTest::qWaitFor([&] { return (bytes = held(&closing)) >= 50 * MiB && !closing; }, 120000))
                return QString();
            // Whether the terminal's own thread stood still long enough to
            // miss heartbeats tells a silence it judged from one it caused.
            const QJsonObject stalls = node.ask("stalls", "stalls");
            return QStringLiteral("%1: %2 bytes held, %3, %4; the node's thread stood still %5 ms at most")
                .arg(id)
                .arg(bytes)
                .arg(closing ? "a link closing" : "no link closing")
                .arg(reader.isOpen() ? "open" : "closed")
                .arg(stalls.value("stop_ms").toInteger());
        };

        // The first one: what the terminal takes to build such an answer.
        QString stalled = stall("wt-reader", false);
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        const qint64 waiting = held();
        RawWebSocket fresh;
        QVERIFY(fresh.attach(quint16(port), "wt-reader"));
        QVERIFY2(nothingHeld(), qPrintable(node.output()));
        const qint64 start = live();
        // Memory in use comes back near `start`; what came back is in `now`.
        const auto backNear = [&](qint64 &now) {
            return QTest::qWaitFor([&] { return (now = live()) < start + 64 * MiB; }, MESH_WAIT_MS);
        };

        for (int round = 0; round < Rounds; ++round) {
            stalled = stall("wt-reader", false);
            QVERIFY2(stalled.isEmpty(), qPrintable(QString::number(round) + ' ' + stalled));
        }
        RawWebSocket last;
        QVERIFY(last.attach(quint16(port), "wt-reader"));
        QVERIFY2(nothingHeld(), qPrintable(node.output()));
        qint64 afterAgain = 0;
        QVERIFY2(backNear(afterAgain), qPrintable(QString::number(afterAgain / MiB)));

        // The silence leaves whole seconds over the half second between the
        // heartbeats that stall() sends.
        QVERIFY(node.ask("silence 5000 500", "silence").value("ms").toInt() == 5000);
        for (int round = 0; round < Rounds; ++round) {
            const QString id = QStringLiteral("wt-quiet-%1").arg(round);
            stalled = stall(id, true);
            QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
            QVERIFY2(QTest::qWaitFor([&] { return meshOnline(node, id); }, MESH_WAIT_MS), qPrintable(id));
            QVERIFY2(QTest::qWaitFor([&] { return !meshOnline(node, id); }, MESH_WAIT_MS), qPrintable(id));
            QVERIFY2(nothingHeld(), qPrintable(id));
        }
        qint64 afterSilence = 0;
        QVERIFY2(backNear(afterSilence), qPrintable(QString::number(afterSilence / MiB)));
        qInfo("%d links ended under a new link, %d by silence, each with %lld MiB waiting: "
              "%lld MiB in use after the first, %lld and %lld MiB after them (peak %lld MiB)",
              Rounds, Rounds, waiting / MiB, start / MiB, afterAgain / MiB, afterSilence / MiB,
              meshPeakRss(pid) / MiB);
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // Handhelds each stream a frame of the largest size a message may have,
    // 4 of them and then 40: the terminal holds no more than its budget for
    // them, over what one such message costs it alone; past the budget the
    // connections wait paused in turn, none is closed, and every one is
    // answered afterwards, and so is a handheld coming later.
    void manyLargeFramesStayWithinTheBudget()
    {
        MeshNodeProcess node(3, meshFreeUdpPort());
        RawWebSocket single;
        const qint64 alone = meshPeakAlone(node, single, "wt-single", qsizetype(WebSocketPeer::MaxMessageBytes));
        QVERIFY2(alone > 0, qPrintable(node.output()));
        const quint16 port = quint16(node.port());
        const qint64 pid = node.process.processId();
        const qint64 bound = alone + qint64(WebSocketPeer::MaxHeldBytes) + 64 * 1024 * 1024;

        for (int connections : {4, 40}) {
            std::vector<std::unique_ptr<RawWebSocket>> handhelds;
            for (int i = 0; i < connections; ++i)
                handhelds.push_back(std::make_unique<RawWebSocket>());
            {
                // Forty attach for a while on busy cores: the first are not
                // left silent meanwhile (no heartbeat goes in the middle of
                // the frames below).
                QList<RawWebSocket *> beating;
                for (const auto &handheld : handhelds)
                    beating.append(handheld.get());
                RawHeartbeats beats(beating);
                for (int i = 0; i < connections; ++i) {
                    RawWebSocket &handheld = *handhelds.at(size_t(i));
                    QVERIFY(handheld.attach(port, QStringLiteral("wt-%1-%2").arg(connections).arg(i)));
                    // Request ids are told apart across handhelds: each is handled once.
                    handheld.sendFrame(RawWebSocket::Text, true, handheld.syncText(handheld.id + "-hello"));
                    QCOMPARE(handheld.answer(handheld.id + "-hello"), QStringLiteral("ok"));
                }
            }
            meshStreamFrames(handhelds, WebSocketPeer::MaxMessageBytes);
            QList<RawWebSocket *> waiting;
            for (const auto &handheld : handhelds)
                waiting.append(handheld.get());
            RawHeartbeats beats(waiting); // every frame is sent whole now
            int answered = 0;
            for (const auto &handheld : handhelds) {
                if (!handheld->isOpen())
                    continue;
                handheld->sendFrame(RawWebSocket::Text, true, handheld->syncText(handheld->id + "-after"));
                QCOMPARE(handheld->answer(handheld->id + "-after", MESH_WAIT_MS), QStringLiteral("ok"));
                ++answered;
            }
            const qint64 peak = meshPeakRss(pid);
            qInfo("%d connections: %d answered, peak %lld MiB, alone with one largest message %lld MiB",
                  connections, answered, peak >> 20, alone >> 20);
            QVERIFY2(peak <= bound,
                     qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(peak >> 20).arg(bound >> 20)));
            QCOMPARE(answered, connections);
        }

        RawWebSocket fresh;
        QVERIFY(fresh.attach(port, "wt-fresh"));
        fresh.sendFrame(RawWebSocket::Text, true, fresh.syncText("fresh"));
        QCOMPARE(fresh.answer("fresh"), QStringLiteral("ok"));
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // A terminal that is not the master, with the display's whole core in
    // its own process, passes a large sync of a handheld on to its master
    // on the link it opened. Sent through the handheld's socket, the GUI
    // thread takes the frames in and no more: it makes or frees no block of
    // the message's size (a copy, a conversion, a masking, a text let go
    // there) and allocates far fewer blocks than parsing the message does.
    // How many bytes Qt's intake allocates there moves by a hundred MiB from
    // one run to the next, so a copy in pieces is looked for with a second
    // sync handed to the follower taken in already, through the same
    // socket's signal: the GUI thread then allocates a few hundred KiB, and
    // a copy in pieces 60 MiB. Halls are parsed and not stored, so what is
    // measured is the passing on. The stretches of work there are the
    // benchmark's (label "bench").
    void aFollowerPassesALargeSyncOnFromItsGuiThreadUntouched()
    {
        constexpr qsizetype Bytes = 60 * 1024 * 1024;
        // What the GUI thread may allocate while the sync taken in goes on.
        constexpr qint64 GuiThreadBytes = 4 * 1024 * 1024;
        // Built and parsed for the figure to compare with before anything
        // connects: the follower closes a link whose handshake waits past its
        // timeout.
        const QByteArray text = meshHallsSync("wt-passed-on", "large", Bytes);
        AllocationMeter parse;
        parse.start();
        QVERIFY(!QJsonDocument::fromJson(text).isNull());
        const quint64 parseBlocks = parse.allocations();
        QTemporaryDir dir;
        QFile takenIn(dir.filePath("taken-in.json"));
        QVERIFY(takenIn.open(QIODevice::WriteOnly));
        QVERIFY(takenIn.write(meshHallsSync("wt-passed-on", "taken-in", Bytes)) > Bytes / 2);
        takenIn.close();

        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery, QStringLiteral("node-2")); // opens the link
        QVERIFY2(master.port() > 0 && follower.port() > 0, qPrintable(follower.output()));
        QVERIFY2(QTest::qWaitFor([&] {
            const QJsonArray links = follower.ask("links", "links").value("links").toArray();
            return links.size() == 1 && links.first().toObject().value("outgoing").toBool()
                && master.peers().size() == 1 && follower.peers().value(master.userId);
        }, MESH_PATIENCE_MS), qPrintable(follower.output()));
        RawWebSocket handheld;
        QVERIFY(handheld.attach(quint16(follower.port()), "wt-passed-on"));
        QVERIFY2(QTest::qWaitFor([&] { return meshOnline(follower, "wt-passed-on"); }, MESH_PATIENCE_MS),
                 qPrintable(follower.output()));

        QVERIFY(follower.ask("gui-heap start", "gui-heap").value("active").toBool());
        handheld.sendInFrames(text);
        QCOMPARE(handheld.answer("large", MESH_PATIENCE_MS), QStringLiteral("ok"));
        const QJsonObject heap = follower.ask("gui-heap", "gui-heap");
        qInfo("a sync of %lld MiB passed on by a follower process: its GUI thread made a block of at most %lld KiB, "
              "freed one of at most %lld KiB, allocated %lld blocks (parsing it allocates %llu)",
              qint64(text.size() >> 20), heap.value("largest_fresh").toInteger() >> 10,
              heap.value("largest_released").toInteger() >> 10, heap.value("blocks").toInteger(), parseBlocks);
        // One read of the kernel's buffer for the link (up to 32 MiB on
        // loopback) may be made there as one block.
        const qint64 whole = text.size() * 3 / 4;
        QVERIFY2(heap.value("largest_fresh").toInteger() < whole, qPrintable(meshCompact(heap)));
        QVERIFY2(heap.value("largest_released").toInteger() < whole, qPrintable(meshCompact(heap)));
        QVERIFY2(quint64(heap.value("blocks").toInteger()) < parseBlocks / 4, qPrintable(meshCompact(heap)));

        const QString takeIn = QStringLiteral("take-in %1 %2").arg(handheld.socket.localPort()).arg(takenIn.fileName());
        QVERIFY2(follower.ask(takeIn, "take-in").value("linked").toBool(), qPrintable(follower.output()));
        QCOMPARE(handheld.answer("taken-in", MESH_PATIENCE_MS), QStringLiteral("ok"));
        const QJsonObject own = follower.ask("gui-heap", "gui-heap");
        qInfo("the same sync taken in already: the follower's GUI thread allocated %lld KiB in %lld blocks (bound "
              "%lld MiB)",
              own.value("allocated").toInteger() >> 10, own.value("blocks").toInteger(), GuiThreadBytes >> 20);
        QVERIFY2(own.value("allocated").toInteger() < GuiThreadBytes, qPrintable(meshCompact(own)));
    }

    // Terminals 3 (master) and 5, whose account is lowered to 32 MiB, 3
    // pinging every 4 s and 5 every 2 s: a handheld on 3 sends three
    // dense batches of 2 MiB one after the other, each with one row whose
    // write 5 keeps open for four of 3's pings (on a fast machine as on a
    // slow one), and a row every half second, which 3 stores and passes on;
    // 5 holds its master's link while it stores each, longer than three
    // pings of 3 (though less than the 30 s it is given), what 3 sent it
    // waiting in the kernel's buffers, not in 3's own. 3 hears 5's own
    // pings meanwhile, with what it sent 5 unread there, and keeps the
    // link: neither side logs a closing link or a lost peer (looked for at
    // every wait, which ends at the first), 5's master stays 3 throughout,
    // and every row is stored on 5.
    void aFollowerHoldingItsMasterLinkKeepsIt()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr int Batches = 3;
        // Two of 5's frames between two ticks of 3, so that 3 hears 5 at
        // every tick; and each side closes the link only if the other stood
        // still for seconds (5 after three of its ticks without a pong, 3
        // after two of its ticks hearing nothing), far longer than a loaded
        // machine holds a process back. Half a second for 5 made three of
        // its ticks 1.5 s, which a loaded machine's stall of 3 outlasted.
        constexpr int MasterPingMs = 4000;
        constexpr int FollowerPingMs = 2000;
        constexpr int HoldMs = 4 * MasterPingMs;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        QCOMPARE(master.ask(QStringLiteral("silence 60000 %1").arg(MasterPingMs), "silence").value("ms").toInt(), 60000);
        QCOMPARE(follower.ask(QStringLiteral("silence 60000 %1").arg(FollowerPingMs), "silence").value("ms").toInt(),
                 60000);
        follower.ask(QStringLiteral("budgets %1 %2").arg(32 * MiB).arg(qint64(WebSocketPeer::MaxHeldBytes)),
                     "budgets");
        QVERIFY(follower.ask(QStringLiteral("hold-writes %1").arg(HoldMs), "hold-writes").value("done").toBool());
        const qsizetype masterFrom = master.events.size();
        const qsizetype followerFrom = follower.events.size();
        const qsizetype masterLog = master.raw.size();
        const qsizetype followerLog = follower.raw.size();
        // The first line either side logged of a link closed for its
        // missed pongs or of a peer lost; empty while there is none.
        const auto linkLost = [&] {
            for (const QByteArray text : {"op=ping id=", "op=disconnected type=peer"}) {
                const QString line = master.logged(text, masterLog);
                if (!line.isEmpty())
                    return line;
                if (const QString own = follower.logged(text, followerLog); !own.isEmpty())
                    return own;
            }
            return QString();
        };
        // Waits for `done`, or a lost link, whichever comes first.
        const auto waitUnlessLost = [&](const std::function<bool()> &done, int timeoutMs) {
            return QTest::qWaitFor([&] { return !linkLost().isEmpty() || done(); }, timeoutMs);
        };

        RawWebSocket sender;
        QVERIFY(sender.attach(quint16(master.port()), "wt-stream"));
        RawHeartbeats beats({&sender});
        // The handheld goes on sending a row every half second meanwhile, as
        // on a point whose waiters keep working: what 3 sent 5 since its
        // last pong waits unread behind each hold.
        int trickled = 0;
        QTimer trickle;
        trickle.setInterval(500);
        QObject::connect(&trickle, &QTimer::timeout, &trickle, [&] {
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Named before it is counted: rows row-0 .. row-(trickled - 1).
            const QString id = QStringLiteral("row-%1").arg(trickled++);
            sender.sendRows(id, "[" + meshCompact(meshOrder(uuid, trickled)).toUtf8() + "]");
        });
        trickle.start();
        const auto status = [&](const QString &requestId) {
            for (const QJsonObject &answer : sender.answers()) {
                if (answer.value("request_id").toString() == requestId)
                    return answer.value("status").toString();
            }
            return QString();
        };
        const auto count = [&] { return follower.ask("count order", "count").value("rows").toInteger(); };
        // One batch at a time, the next once 5 stored the last: the pings
        // of 3 during a hold wait behind one batch, not behind all of them.
        qint64 rows = 0;
        for (int b = 0; b < Batches; ++b) {
            const QString id = QStringLiteral("stream-%1").arg(b);
            QByteArray batch = RawWebSocket::denseRows(id, 2 * MiB);
            rows += batch.count("uuid");
            rows += meshWithHeldOrder(batch);
            sender.sendRows(id, batch);
            (void)waitUnlessLost([&] { return !status(id).isEmpty(); }, 4 * MESH_WAIT_MS);
            QVERIFY2(linkLost().isEmpty(), qPrintable(linkLost()));
            QCOMPARE(status(id), QStringLiteral("ok"));
            // Stored, however long two busy cores take for it.
            const bool stored = waitUnlessLost([&] { return count() >= rows; }, 20 * MESH_WAIT_MS);
            QVERIFY2(linkLost().isEmpty(), qPrintable(linkLost()));
            QVERIFY2(stored, qPrintable(QStringLiteral("%1 of %2 rows").arg(count()).arg(rows)));
        }
        trickle.stop();
        // Every row 3 answered "ok" is stored on 5 (those it refused "busy",
        // its four requests in work, may or may not be).
        qint64 trickledOk = 0;
        for (int i = 0; i < trickled; ++i)
            trickledOk += sender.answer(QStringLiteral("row-%1").arg(i), MESH_WAIT_MS) == QLatin1String("ok");
        const bool trickledStored = waitUnlessLost([&] { return count() >= rows + trickledOk; }, MESH_WAIT_MS);
        QVERIFY2(linkLost().isEmpty(), qPrintable(linkLost()));
        QVERIFY2(trickledStored, qPrintable(QStringLiteral("%1 of %2 rows").arg(count()).arg(rows + trickledOk)));
        QVERIFY(count() <= rows + trickled);

        // The hold outlasted three of 3's pings, or this proved nothing.
        const QList<qint64> holds = follower.loggedValues("op=hold status=resumed", "paused_ms", followerLog);
        QStringList held;
        for (const qint64 ms : holds)
            held.append(QString::number(ms));
        qInfo("the follower held its master's link for %s ms", qPrintable(held.join(", ")));
        QVERIFY2(!holds.isEmpty() && *std::max_element(holds.begin(), holds.end()) > 3 * MasterPingMs,
                 qPrintable(QStringLiteral("holds of %1 ms").arg(held.join(", "))));
        // Neither side dropped the link, nor did 5 take itself for master.
        for (qsizetype i = followerFrom; i < follower.events.size(); ++i) {
            const QJsonObject &event = follower.events.at(i);
            QVERIFY2(!(event.value("event") == "master" && event.value("master").toBool()), "5 became master");
            if (event.value("event") == "peers")
                QVERIFY2(meshCompact(event).contains(R"({"id":3,"master":true)"), qPrintable(meshCompact(event)));
        }
        for (qsizetype i = masterFrom; i < master.events.size(); ++i) {
            if (master.events.at(i).value("event") == "peers")
                QVERIFY2(meshCompact(master.events.at(i)).contains(R"("id":5)"), "3 dropped 5");
        }
        QVERIFY(master.peers().contains(5) && follower.peers().value(3));
    }

    // Terminals 3 (master) and 5, whose account is lowered to 64 MiB and
    // whose storing is slowed: four handhelds on 3 stream batches of
    // 4 MiB (a few hundred rows padded with blanks), one every 250 ms,
    // faster than 5 stores them and more than its account holds; the first
    // holds a row whose write 5 keeps open for 8 s, so that on a fast
    // machine too 5 is still storing once 3 has answered them all. 5 holds
    // its master's link once what came on it takes half its account, so
    // the syncs a handheld of 5 sends meanwhile, more than it may have in
    // work, are admitted, every one (and wait for the master's answer as
    // long as the link is held). They are sent once 3 has stored its own
    // batches: until then they would wait for 3's writer turn among 5's
    // requests in work there, of which 3 takes four from 5's link and
    // answers a fifth "busy" for the terminal's room (on a loaded machine
    // 3 took longer than the eight syncs to store the stream).
    void aFollowersHandheldIsAdmittedBesideAStreamFromTheMaster()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr int Batches = 4; // from each sender, as many as it may have in work
        // More than the handheld may have in work: the syncs passed on wait
        // for the master's answers, unread while the link is held.
        constexpr int LocalSyncs = 2 * WebSocketJobLimiter::MaxJobs;
        // Longer than 3 takes to store the stream and the local syncs to go
        // on a fast machine; a slow one is slower to store besides.
        constexpr int HoldMs = 8000;
        MeshFollowerStream stream(meshFreeUdpPort());
        const QString failure = stream.setUp(64 * MiB, 30000, 4, "wt-stream");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        MeshNodeProcess &follower = stream.follower;
        QVERIFY(follower.ask(QStringLiteral("hold-writes %1").arg(HoldMs), "hold-writes").value("done").toBool());
        RawWebSocket &local = stream.local;
        const auto &senders = stream.senders;
        qint64 rows = 0;
        for (int b = 0; b < Batches; ++b) {
            for (const auto &sender : senders) {
                const QString id = QStringLiteral("%1-%2").arg(sender->id).arg(b);
                QByteArray batch = RawWebSocket::denseRows(id, 300 * 63);
                rows += batch.count("uuid");
                if (b == 0 && sender == senders.front())
                    rows += meshWithHeldOrder(batch);
                sender->sendRows(id, batch + QByteArray(4 * MiB - batch.size(), ' '));
                QTest::qWait(250);
            }
        }
        const auto work = [&] { return qint64(follower.ask("work", "work").value("bytes").toDouble()); };
        QVERIFY2(QTest::qWaitFor([&] { return work() > 32 * MiB; }, MESH_WAIT_MS), qPrintable(follower.output()));
        QCOMPARE(meshBatchAnswers(senders, Batches, 4 * MESH_WAIT_MS),
                 QStringList(4 * Batches, QStringLiteral("ok")));
        // The stream still waits on 5: what 3 answers to 5 waits behind it.
        QVERIFY2(stream.count() < rows, qPrintable(QStringLiteral("%1 of %2 rows").arg(stream.count()).arg(rows)));
        qsizetype followerLog = follower.raw.size();

        for (int i = 0; i < LocalSyncs; ++i) {
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            local.sendRows(QStringLiteral("local-%1").arg(i), "[" + meshCompact(meshOrder(uuid, i + 1)).toUtf8() + "]");
            // A hold that ends after this one, the first past the device's
            // requests in work, was on while it was admitted.
            if (i == WebSocketJobLimiter::MaxJobs)
                followerLog = follower.raw.size();
            qInfo("local sync %d sent, work %lld MiB", i, work() / MiB);
            QTest::qWait(500);
        }
        QStringList statuses;
        for (int i = 0; i < LocalSyncs; ++i)
            statuses.append(local.answer(QStringLiteral("local-%1").arg(i), 4 * MESH_WAIT_MS));
        QString refused;
        for (const QJsonObject &answer : local.answers()) {
            if (answer.value("status") != "ok")
                refused = meshCompact(answer);
        }
        QVERIFY2(statuses == QStringList(LocalSyncs, QStringLiteral("ok")), qPrintable(statuses.join(',') + ' ' + refused));
        // 5 held the link while they waited, or this proved nothing.
        QVERIFY2(!follower.logged("op=hold status=resumed", followerLog).isEmpty(), qPrintable(follower.output()));
        QVERIFY2(QTest::qWaitFor([&] { return stream.count() == rows + LocalSyncs; }, 4 * MESH_WAIT_MS),
                 qPrintable(QStringLiteral("%1 of %2 rows").arg(stream.count()).arg(rows + LocalSyncs)));
    }

    // Terminals 3 (master) and 5, whose account is lowered to 64 MiB and
    // whose storing is slowed: three handhelds on 3 send a burst of dense
    // batches of 1 MiB at once (rows of a uuid and a time: about 11 MiB
    // each once parsed), three times what 5's account holds. 5 counts the
    // batches waiting on its master's link at what they will cost once
    // read, so it holds the link before they land in its account: the
    // account never passes its limit, and a sync 5's own handheld sends
    // during the burst is admitted and stored.
    void aBurstFromTheMasterStaysWithinTheFollowersAccount()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr qint64 Work = 64 * MiB;
        constexpr int Batches = WebSocketJobLimiter::MaxJobs; // from each handheld
        MeshFollowerStream stream(meshFreeUdpPort());
        const QString failure = stream.setUp(Work, 1000, 3, "wt-burst");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        MeshNodeProcess &follower = stream.follower;
        RawWebSocket &local = stream.local;
        const auto &senders = stream.senders;
        const auto work = [&] { return follower.ask("work", "work"); };

        const qint64 rows = meshSendBatches(senders, Batches, MiB);
        QVERIFY2(QTest::qWaitFor([&] { return work().value("bytes").toInteger() > Work / 4; }, MESH_WAIT_MS),
                 qPrintable(follower.output()));
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        local.sendRows("local", "[" + meshCompact(meshOrder(uuid, 1)).toUtf8() + "]");
        const QString status = local.answer("local", 4 * MESH_WAIT_MS);
        QVERIFY2(status == QLatin1String("ok"), qPrintable(meshCompact(local.answers().value(0))));
        QCOMPARE(meshBatchAnswers(senders, Batches, 4 * MESH_WAIT_MS),
                 QStringList(3 * Batches, QStringLiteral("ok")));
        QVERIFY2(QTest::qWaitFor([&] { return stream.count() == rows + 1; }, 8 * MESH_WAIT_MS),
                 qPrintable(QStringLiteral("%1 of %2 rows").arg(stream.count()).arg(rows + 1)));
        const qint64 peak = work().value("peak").toInteger();
        qInfo("a burst of %d dense batches of 1 MiB to a follower with an account of %lld MiB: its peak %lld MiB",
              3 * Batches, Work / MiB, peak / MiB);
        QVERIFY2(peak <= Work, qPrintable(QStringLiteral("peak %1 MiB").arg(double(peak) / MiB)));
    }

    // Terminals 3 (master) and 5: two handhelds on 3 each send a batch
    // whose writing holds 3's writer turn 5 s; then a handheld on 5 sends
    // one row, with 5's base wait for the master's answer set to 2 s. 3
    // stores that row after both batches and answers "ok"; 5 waits for
    // that answer, bounded by what its master may store before it, not by
    // the base alone, so the handheld hears "ok" and the row is journalled
    // once.
    void aPassedOnSyncWaitsBehindTheMastersWriterTurn()
    {
        constexpr int HoldMs = 5000;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        QVERIFY(master.ask(QStringLiteral("hold-writes %1").arg(HoldMs), "hold-writes").value("done").toBool());
        QVERIFY(!follower.ask("pass-on-timeout 2000", "pass-on-timeout").isEmpty());
        const auto onMaster = meshAttach(2, master.port(), "wt-hold");
        QCOMPARE(onMaster.size(), size_t(2));
        RawWebSocket onFollower;
        QVERIFY(onFollower.attach(quint16(follower.port()), "wt-one-row"));
        RawHeartbeats beats({onMaster.at(0).get(), onMaster.at(1).get(), &onFollower});
        int number = 0;
        for (const auto &handheld : onMaster) {
            QJsonObject held = meshOrder(QUuid::createUuid().toString(QUuid::WithoutBraces), ++number);
            held.insert("comment", "hold");
            handheld->sendRows(handheld->id, "[" + meshCompact(held).toUtf8() + "]");
        }
        QTest::qWait(1000); // both in line for 3's writer turn first
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        onFollower.sendRows("one-row", "[" + meshCompact(meshOrder(uuid, ++number)).toUtf8() + "]");
        const QString status = onFollower.answer("one-row", 6 * HoldMs + MESH_WAIT_MS);
        QVERIFY2(status == QLatin1String("ok"), qPrintable(meshCompact(onFollower.answers().isEmpty()
                                                                        ? QJsonObject()
                                                                        : onFollower.answers().last())));
        for (const auto &handheld : onMaster)
            QCOMPARE(handheld->answer(handheld->id, 6 * HoldMs), QStringLiteral("ok"));
        QCOMPARE(meshJournal(master.ask("journal-of " + uuid, "journal")), QList<int>{0});
    }

    // A lone terminal keeps the write of one order open (hold-writes): a
    // handheld sends that order and then a sync of two more, which waits for
    // the first in the handheld's writer turn, and leaves before either is
    // answered. The terminal keeps running and stores all three; the
    // answers have nowhere to go.
    void aHandheldGoneWhileItsSyncsWaitLeavesTheNodeRunning()
    {
        constexpr int HoldMs = 6000;
        MeshNodeProcess node(3, meshFreeUdpPort());
        QVERIFY2(node.port() > 0, qPrintable(node.output()));
        QVERIFY(node.ask(QStringLiteral("hold-writes %1").arg(HoldMs), "hold-writes").value("done").toBool());
        const auto work = [&] { return node.ask("work", "work").value("bytes").toInteger(); };
        const auto stored = [&](const QString &uuid) { return meshHasRow(node.ask("row order " + uuid, "row")); };
        RawWebSocket handheld;
        QVERIFY(handheld.attach(quint16(node.port()), "wt-leaving"));
        const QString heldUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject held = meshOrder(heldUuid, 1);
        held.insert("comment", "hold");
        handheld.sendRows("held", "[" + meshCompact(held).toUtf8() + "]");
        qint64 first = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (first = work()) > 0; }, MESH_WAIT_MS),
                 qPrintable(QString::fromUtf8(handheld.texts.join('\n'))));
        // Two rows: it costs more than the first alone, so it is seen
        // admitted whether or not the first has ended by then.
        const QStringList behind{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 QUuid::createUuid().toString(QUuid::WithoutBraces)};
        handheld.sendRows("behind", "[" + meshCompact(meshOrder(behind.at(0), 2)).toUtf8() + ","
                                        + meshCompact(meshOrder(behind.at(1), 3)).toUtf8() + "]");
        QVERIFY2(QTest::qWaitFor([&] { return work() > first; }, MESH_WAIT_MS), qPrintable(node.output()));
        handheld.socket.abort();
        const bool both = QTest::qWaitFor([&] {
            return node.process.state() != QProcess::Running || (stored(behind.at(0)) && stored(behind.at(1)));
        }, MESH_PATIENCE_MS);
        QCOMPARE(node.process.state(), QProcess::Running);
        QVERIFY2(both, "the waiting sync was not stored");
        QVERIFY(stored(heldUuid));
    }

    // Terminals 3 (master) and 5: a handheld on 5 sends five one-row orders,
    // which 5 passes on and which wait at 3 behind a write 3 keeps open;
    // then 5 is killed. 3 keeps running, stores them all and stays master.
    void aFollowerKilledWhileItsPassOnsWaitLeavesTheMasterRunning()
    {
        constexpr int Orders = 5;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        QVERIFY(master.ask("hold-writes 6000", "hold-writes").value("done").toBool());
        const auto work = [&] { return master.ask("work", "work").value("bytes").toInteger(); };
        RawWebSocket onMaster;
        QVERIFY(onMaster.attach(quint16(master.port()), "wt-holding"));
        QJsonObject held = meshOrder(QUuid::createUuid().toString(QUuid::WithoutBraces), 1);
        held.insert("comment", "hold");
        onMaster.sendRows("held", "[" + meshCompact(held).toUtf8() + "]");
        qint64 holding = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (holding = work()) > 0; }, MESH_WAIT_MS), qPrintable(master.output()));
        RawWebSocket onFollower;
        QVERIFY(onFollower.attach(quint16(follower.port()), "wt-behind"));
        QStringList uuids;
        for (int i = 0; i < Orders; ++i) {
            uuids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
            onFollower.sendRows(QStringLiteral("behind-%1").arg(i),
                                "[" + meshCompact(meshOrder(uuids.last(), i + 2)).toUtf8() + "]");
        }
        // Each one-row order costs about as much as the held one.
        QVERIFY2(QTest::qWaitFor([&] { return work() > (Orders / 2 + 1) * holding; }, MESH_WAIT_MS),
                 qPrintable(master.output()));
        follower.kill();
        const auto stored = [&](const QString &uuid) { return meshHasRow(master.ask("row order " + uuid, "row")); };
        const bool all = QTest::qWaitFor([&] {
            return master.process.state() != QProcess::Running
                || std::all_of(uuids.begin(), uuids.end(), stored);
        }, MESH_PATIENCE_MS);
        QCOMPARE(master.process.state(), QProcess::Running);
        QVERIFY2(all, "not every passed-on order was stored");
        QVERIFY(master.isMaster());
    }

    // A request refused for room says whose room was full: its own
    // device's (four of its requests in work) or the terminal's (the work
    // account over all connections); the sender hears "busy" either way.
    void busySaysWhoseRoomIsFull()
    {
        MeshNodeProcess node(3, meshFreeUdpPort());
        QVERIFY2(node.port() > 0, qPrintable(node.output()));
        QVERIFY(node.ask("hold-writes 1500", "hold-writes").value("done").toBool());
        RawWebSocket handheld;
        QVERIFY(handheld.attach(quint16(node.port()), "wt-busy"));
        const auto sendOrder = [&](const QString &id, int number, const QString &comment) {
            QJsonObject order = meshOrder(QUuid::createUuid().toString(QUuid::WithoutBraces), number);
            order.insert("comment", comment);
            handheld.sendRows(id, "[" + meshCompact(order).toUtf8() + "]");
        };
        const auto answerTo = [&](const QString &id) {
            (void)handheld.answer(id, MESH_WAIT_MS);
            for (const QJsonObject &answer : handheld.answers()) {
                if (answer.value("request_id").toString() == id)
                    return answer;
            }
            return QJsonObject();
        };
        for (int i = 0; i < 5; ++i)
            sendOrder(QStringLiteral("held-%1").arg(i), i + 1, "hold");
        const QJsonObject device = answerTo("held-4");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(handheld.answer(QStringLiteral("held-%1").arg(i), MESH_WAIT_MS), QStringLiteral("ok"));
        node.ask(QStringLiteral("budgets 1024 %1").arg(qint64(WebSocketPeer::MaxHeldBytes)), "budgets");
        sendOrder("full", 6, "full");
        const QJsonObject terminal = answerTo("full");

        struct BusyCase
        {
            const char *room;
            QJsonObject answer;
            const char *description;
        };
        const BusyCase cases[] = {{"device", device, "Слишком много запросов с этого устройства"},
                                  {"terminal", terminal, "Терминал обрабатывает слишком много данных"}};
        for (const BusyCase &busy : cases) {
            QVERIFY2(busy.answer.value("status") == "error", busy.room);
            QCOMPARE(busy.answer.value("error_description").toString(), QString::fromUtf8(busy.description));
            QCOMPARE(busy.answer.value("error_message").toString(), QStringLiteral("Терминал занят, повторите позже"));
        }
    }

    // Terminals 3 (master) and 5 at the product's ping interval, 5's account
    // lowered so that it holds its master's link once a batch of 2 MiB of
    // dense rows came on it, its write of the held row kept open: while it
    // stores, 3's pings wait unread behind the batch, and 5's own pings and
    // its answers to what 3 relayed tell 3 it is there. 5 keeps its link
    // however long the store takes, and ends with every row.
    void aFollowerStoringARelayedBatchKeepsItsLink_data()
    {
        QTest::addColumn<int>("holdMs");  // each held write
        QTest::addColumn<int>("batches"); // from one handheld on 3
        QTest::addColumn<bool>("atOnce"); // all sent at once, else each once the last is stored
        QTest::addColumn<bool>("eachHeld");
        // Three ticks and the 30 s of a held link's base: what a follower
        // held more than 30 to 45 s after its last pong was closed.
        constexpr int Long = 3 * WebSocketPeer::PingMs + WebSocketPeer::HeldLinkMs + 15000;
        QTest::newRow("a hold shorter than the patience") << 20000 << 1 << false << true;
        QTest::newRow("a longer hold, nothing more in flight") << Long << 1 << false << true;
        QTest::newRow("a longer hold, a further batch in flight") << Long << 2 << true << false;
        QTest::newRow("many short holds in a row") << 10000 << 4 << false << true;
    }

    void aFollowerStoringARelayedBatchKeepsItsLink()
    {
        QFETCH(int, holdMs);
        QFETCH(int, batches);
        QFETCH(bool, atOnce);
        QFETCH(bool, eachHeld);
        constexpr qint64 MiB = 1024 * 1024;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        follower.ask(QStringLiteral("budgets %1 %2").arg(32 * MiB).arg(qint64(WebSocketPeer::MaxHeldBytes)), "budgets");
        QVERIFY(follower.ask(QStringLiteral("hold-writes %1").arg(holdMs), "hold-writes").value("done").toBool());
        const qsizetype masterLog = master.raw.size();
        const qsizetype followerLog = follower.raw.size();
        const auto linkLost = [&] {
            for (const QByteArray text : {"op=ping id=", "op=disconnected type=peer"}) {
                if (const QString line = master.logged(text, masterLog); !line.isEmpty())
                    return line;
                if (const QString line = follower.logged(text, followerLog); !line.isEmpty())
                    return line;
            }
            return QString();
        };
        const auto count = [&](MeshNodeProcess &node) { return node.ask("count order", "count").value("rows").toInteger(); };
        RawWebSocket sender;
        QVERIFY(sender.attach(quint16(master.port()), "wt-stream"));
        RawHeartbeats beats({&sender});
        qint64 rows = 0;
        QList<QByteArray> sent;
        for (int b = 0; b < batches; ++b) {
            QByteArray batch = RawWebSocket::denseRows(QStringLiteral("stream-%1").arg(b), 2 * MiB);
            rows += batch.count("uuid");
            if (b == 0 || eachHeld)
                rows += meshWithHeldOrder(batch);
            sent.append(batch);
        }
        qint64 upTo = 0;
        for (int b = 0; b < batches; ++b) {
            sender.sendRows(QStringLiteral("stream-%1").arg(b), sent.at(b));
            // Its rows, the held one counted twice (see meshWithHeldOrder).
            upTo += sent.at(b).count("uuid") - (b == 0 || eachHeld ? 1 : 0);
            if (atOnce)
                continue;
            // Stored on 5, however long two busy cores take for it, unless lost.
            const bool stored = QTest::qWaitFor([&] { return !linkLost().isEmpty() || count(follower) >= upTo; },
                                                MESH_PATIENCE_MS);
            QVERIFY2(linkLost().isEmpty(), qPrintable(linkLost()));
            QVERIFY2(stored, qPrintable(QStringLiteral("batch %1: %2 of %3 rows").arg(b).arg(count(follower)).arg(upTo)));
        }
        for (int b = 0; b < batches; ++b)
            QCOMPARE(sender.answer(QStringLiteral("stream-%1").arg(b), MESH_PATIENCE_MS), QStringLiteral("ok"));
        const bool all = QTest::qWaitFor([&] { return !linkLost().isEmpty() || count(follower) == rows; }, MESH_PATIENCE_MS);
        QVERIFY2(linkLost().isEmpty(), qPrintable(linkLost()));
        QVERIFY2(all, qPrintable(QStringLiteral("%1 of %2 rows on 5").arg(count(follower)).arg(rows)));
        QCOMPARE(count(master), rows);
        const QList<qint64> holds = follower.loggedValues("op=hold status=resumed", "paused_ms", followerLog);
        const qint64 longest = holds.isEmpty() ? 0 : *std::max_element(holds.begin(), holds.end());
        qInfo("the follower held its master's link %lld times, at most %lld ms", qint64(holds.size()), longest);
        // It did hold its link for about as long as the write, or this proved nothing.
        QVERIFY2(longest > holdMs / 2, qPrintable(QStringLiteral("longest hold %1 ms").arg(longest)));
        QVERIFY(master.peers().contains(5) && follower.peers().value(3));
    }

    // A raw terminal that reads what it is sent, pings the master and
    // answers every sync it is sent, as a terminal built to the protocol
    // does, but none of the master's pings: closed on the third tick, once
    // it was sent two pings, on an idle link, after a backlog of the
    // master's own rows was sent it on registration, and while a handheld
    // on the master has 1 MiB a second relayed to it. Nothing it read
    // since the ping it misses stands in front of that ping.
    void aPeerThatReadsButAnswersNoPingIsClosedOnTheThirdTick_data()
    {
        QTest::addColumn<int>("backlogRows"); // journalled on the master before the peer comes
        QTest::addColumn<bool>("relayed");    // 1 MiB a second from a handheld on the master
        QTest::newRow("idle link") << 0 << false;
        QTest::newRow("after a backlog") << 20 << false;
        QTest::newRow("after a backlog, 1 MiB a second relayed to it") << 20 << true;
    }

    void aPeerThatReadsButAnswersNoPingIsClosedOnTheThirdTick()
    {
        QFETCH(int, backlogRows);
        QFETCH(bool, relayed);
        constexpr int PingMs = 2000;
        constexpr qsizetype MiB = 1024 * 1024;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        QVERIFY(master.port() > 0);
        QCOMPARE(master.ask(QStringLiteral("silence 60000 %1").arg(PingMs), "silence").value("ms").toInt(), 60000);
        for (int i = 0; i < backlogRows; ++i) {
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QCOMPARE(master.ask("journal order " + meshCompact(meshOrder(uuid, i + 1)), "journaled").value("uuid").toString(),
                     uuid);
        }
        RawWebSocket peer;
        peer.id = QStringLiteral("qu-raw");
        QVERIFY(peer.open(quint16(master.port())));
        const qsizetype log = master.raw.size();
        // Every sync it is sent is answered "ok" to its sender once read.
        qsizetype read = 0;
        int syncsAnswered = 0;
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, &answering, [&] {
            for (; read < peer.answers().size(); ++read) {
                const QJsonObject &text = peer.answers().at(read);
                if (text.value("type") != "request" || text.value("cmd") != "sync")
                    continue;
                peer.sendText({{"type", "response"}, {"cmd", "sync"}, {"from", peer.id},
                               {"to", text.value("from")}, {"request_id", text.value("request_id")},
                               {"status", "ok"}});
                ++syncsAnswered;
            }
        });
        answering.start(20);
        peer.sendText(QJsonObject{{"type", "handshake"}, {"from", peer.id}, {"role", "peer"},
                                  {"terminal_user_id", 9}, {"ws_port", 1}, {"point_uuid", MESH_POINT}});
        QVERIFY2(QTest::qWaitFor([&] { return !peer.texts.isEmpty(); }, MESH_PATIENCE_MS), qPrintable(master.output()));
        QTimer pinging;
        QObject::connect(&pinging, &QTimer::timeout, &pinging, [&] { peer.sendFrame(RawWebSocket::Ping, true, {}); });
        pinging.start(PingMs / 4);
        RawWebSocket sender;
        QTimer relaying;
        int relays = 0;
        if (relayed) {
            QVERIFY(sender.attach(quint16(master.port()), "wt-relay"));
            QObject::connect(&relaying, &QTimer::timeout, &relaying, [&] {
                sender.sendFrame(RawWebSocket::Text, true, sender.syncText(QStringLiteral("relay-%1").arg(relays++), MiB));
            });
            relaying.start(1000);
        }
        const QByteArray closing = "op=ping id=\"qu-raw\"status=closing";
        // The pings it was sent tell the tick it was closed on, not the time.
        QVERIFY2(QTest::qWaitFor([&] { return !master.logged(closing, log).isEmpty(); }, MESH_PATIENCE_MS),
                 qPrintable(master.output()));
        QVERIFY2(QTest::qWaitFor([&] { return !peer.isOpen(); }, MESH_PATIENCE_MS), "still open");
        relaying.stop();
        qInfo("%d syncs answered, %d relayed", syncsAnswered, relays);
        // The backlog came and was answered, and relays kept coming.
        QVERIFY(syncsAnswered >= (backlogRows > 0 ? 1 : 0) + (relayed ? 2 : 0));
        QCOMPARE(peer.pings.size(), 2);
    }

    // Terminals 3 (master) and 5, 3's pings every 2 s and its patience for
    // a held link cut to nothing: a handheld on 3 sends two dense batches,
    // 5 stores the first (its write kept open 20 s), and 3 closes the link
    // in the middle of the relay: because 5 holds its link while it stores
    // (its account lowered, the second batch unread), or because 5 is
    // stopped with the second batch waiting for its writer turn, and
    // continued once its link was closed (that batch's turn comes after its
    // link is gone). 5 keeps running; once the two meet again (3's patience
    // given back), 3 sends 5 what it relayed and 5 had not answered: both
    // end with the same rows.
    void aLinkClosedInTheMiddleOfARelayLosesNothing_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the follower holds its link while it stores") << false;
        QTest::newRow("the follower is stopped with a batch waiting for its turn") << true;
    }

    void aLinkClosedInTheMiddleOfARelayLosesNothing()
    {
        QFETCH(bool, stopped);
        constexpr qint64 MiB = 1024 * 1024;
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        master.ask("silence 60000 2000", "silence");
        master.ask("held-link 0 0", "held-link");
        if (!stopped)
            follower.ask(QStringLiteral("budgets %1 %2").arg(32 * MiB).arg(qint64(WebSocketPeer::MaxHeldBytes)), "budgets");
        QVERIFY(follower.ask("hold-writes 20000", "hold-writes").value("done").toBool());
        const auto work = [&] { return follower.ask("work", "work").value("bytes").toInteger(); };
        const qsizetype masterLog = master.raw.size();
        RawWebSocket sender;
        QVERIFY(sender.attach(quint16(master.port()), "wt-relay"));
        RawHeartbeats beats({&sender});
        qint64 rows = 0;
        qint64 first = 0;
        for (int b = 0; b < 2; ++b) {
            QByteArray batch = RawWebSocket::denseRows(QStringLiteral("relay-%1").arg(b), 2 * MiB);
            rows += batch.count("uuid");
            if (b == 0)
                rows += meshWithHeldOrder(batch);
            sender.sendRows(QStringLiteral("relay-%1").arg(b), batch);
            if (!stopped)
                continue;
            // Admitted on 5: the first held by its writer, the second behind it.
            QVERIFY2(QTest::qWaitFor([&] { return work() > first * 3 / 2; }, MESH_PATIENCE_MS),
                     qPrintable(follower.output()));
            first = work();
        }
        const pid_t followerPid = pid_t(follower.process.processId());
        if (stopped)
            QCOMPARE(::kill(followerPid, SIGSTOP), 0);
        const QByteArray closing = "op=ping id=\"qu-node-5\"status=closing";
        const bool closed = QTest::qWaitFor([&] { return !master.logged(closing, masterLog).isEmpty(); }, MESH_PATIENCE_MS);
        if (stopped)
            QCOMPARE(::kill(followerPid, SIGCONT), 0);
        QVERIFY2(closed, qPrintable(master.output()));
        master.ask(QStringLiteral("held-link %1 %2").arg(WebSocketPeer::HeldLinkMs).arg(WebSocketPeer::HeldLinkMsPerMiB),
                   "held-link");
        for (int b = 0; b < 2; ++b)
            QCOMPARE(sender.answer(QStringLiteral("relay-%1").arg(b), MESH_PATIENCE_MS), QStringLiteral("ok"));
        const auto count = [&](MeshNodeProcess &node) { return node.ask("count order", "count").value("rows").toInteger(); };
        QCOMPARE(count(master), rows);
        QVERIFY2(QTest::qWaitFor([&] {
            return follower.process.state() != QProcess::Running
                || (master.peers().contains(5) && follower.peers().value(3) && count(follower) == rows);
        }, MESH_PATIENCE_MS), qPrintable(QStringLiteral("%1 of %2 rows on 5").arg(count(follower)).arg(rows)));
        QCOMPARE(follower.process.state(), QProcess::Running);
    }

    // Terminals 3 (master) and 5: a handheld on 3 sends a dense batch whose
    // write 3 keeps open 30 s, which 3 relays to 5; meanwhile three
    // handhelds on 5 each send a row every 2 s, which 5 passes on to 3 and
    // which wait there behind the batch. 3 counts them per device, so each
    // is admitted and answered "ok", and each row is stored once on 3.
    void handheldsBehindAFollowerAreAdmittedWhileTheMasterStores()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr int Rows = 12; // from each handheld on 5, more than a device's slots of a direct link
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        QVERIFY2(meshLinked(master, follower), qPrintable(follower.output()));
        QVERIFY(master.ask("hold-writes 30000", "hold-writes").value("done").toBool());
        RawWebSocket sender;
        QVERIFY(sender.attach(quint16(master.port()), "wt-dense"));
        const auto locals = meshAttach(3, follower.port(), "wt-behind");
        QCOMPARE(locals.size(), size_t(3));
        QList<RawWebSocket *> beating{&sender};
        for (const auto &local : locals)
            beating.append(local.get());
        RawHeartbeats beats(beating);
        QByteArray batch = RawWebSocket::denseRows("dense", 2 * MiB);
        qint64 rows = batch.count("uuid");
        rows += meshWithHeldOrder(batch);
        sender.sendRows("dense", batch);
        QTest::qWait(2000); // the batch is in 3's writer turn
        for (int i = 0; i < Rows; ++i) {
            for (const auto &local : locals) {
                const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                local->sendRows(QStringLiteral("%1-%2").arg(local->id).arg(i),
                                "[" + meshCompact(meshOrder(uuid, i + 1)).toUtf8() + "]");
                ++rows;
            }
            QTest::qWait(2000);
        }
        QCOMPARE(sender.answer("dense", MESH_PATIENCE_MS), QStringLiteral("ok"));
        QStringList statuses;
        QString refused;
        for (const auto &local : locals) {
            for (int i = 0; i < Rows; ++i)
                statuses.append(local->answer(QStringLiteral("%1-%2").arg(local->id).arg(i), MESH_PATIENCE_MS));
            for (const QJsonObject &answer : local->answers()) {
                if (answer.value("status") != "ok")
                    refused = meshCompact(answer);
            }
        }
        QVERIFY2(statuses == QStringList(3 * Rows, QStringLiteral("ok")), qPrintable(statuses.join(',') + ' ' + refused));
        const auto count = [&](MeshNodeProcess &node) { return node.ask("count order", "count").value("rows").toInteger(); };
        QCOMPARE(count(master), rows);
        QVERIFY2(QTest::qWaitFor([&] { return count(follower) == rows; }, MESH_PATIENCE_MS),
                 qPrintable(QStringLiteral("%1 of %2 rows on 5").arg(count(follower)).arg(rows)));
    }
};

VX4_REGISTER_TEST(TestMeshProcesses)
#include "tst_meshprocesses.moc"
