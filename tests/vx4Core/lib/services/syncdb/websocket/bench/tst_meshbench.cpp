#include "allocationmeter.h"
#include "appcore/appenv.h"
#include "benchfigures.h"
#include "logic/logicservice.h"
#include "meshnodeprocess.h"
#include "openedlinkend.h"
#include "pointdbfixture.h"
#include "qtintake.h"
#include "rawwebsocket.h"
#include "terminalenv.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <memory>
#include <vector>

namespace {
constexpr qsizetype BENCH_MIB = 1024 * 1024;
// The largest sync a handheld may send, with room for its envelope.
constexpr qsizetype BENCH_LARGEST = qsizetype(WebSocketPeer::MaxMessageBytes) - BENCH_MIB;
constexpr int BENCH_ANSWER_MS = 600000;
// The GUI thread's longest stretch of work while the largest messages
// arrive from one handheld, and from forty at once: all of it Qt taking
// frames in, several of which may complete in one pass of the event loop.
constexpr qint64 BENCH_GUI_WORK_MS = 2500;
constexpr qint64 BENCH_GUI_WORK_FORTY_MS = 5000;
// The same while such a message arrives in frames of 512 KiB (as QWebSocket
// sends it) and is relayed on a link the master opened: taking each frame
// in, and converting the whole to UTF-8 once.
constexpr qint64 BENCH_RELAY_WORK_MS = 250;
// The same while initDB answers go out in slices: a display refresh or two.
constexpr qint64 BENCH_INITDB_WORK_MS = 50;
// Each of the relay and the pass-on swings from run to run with the load.
constexpr int BENCH_LINK_RUNS = 3;

// What a terminal may peak at, whatever arrives: what it holds idle, the
// work it admits, the bytes it holds, and one largest message as Qt reads
// it (its UTF-8 and UTF-16 forms) on top.
qint64 benchBound(qint64 idle)
{
    return idle + qint64(WebSocketPeer::MaxWorkBytes) + qint64(WebSocketPeer::MaxHeldBytes)
        + 3 * qint64(WebSocketPeer::MaxMessageBytes);
}

QString benchStatuses(const QStringList &statuses)
{
    return QStringLiteral("%1 ok, %2 busy, %3 closed")
        .arg(statuses.count("ok"))
        .arg(statuses.count("error"))
        .arg(statuses.count(QString()));
}

// Why a round's outcome is wrong, or nothing. The rounds go on either way,
// so that every figure is printed; the function fails at its end.
QString benchStatusProblem(const QString &round, const QStringList &statuses, bool oneMustBeOk)
{
    if (statuses.contains(QString()) || statuses.count("ok") + statuses.count("error") != statuses.size()
        || (oneMustBeOk && !statuses.contains("ok")))
        return round + QStringLiteral(": ") + benchStatuses(statuses);
    return {};
}

// A sync sent through one terminal to the other of a linked pair, and what
// the terminal it was sent to did meanwhile.
struct LinkedSync
{
    QString failure; // why nothing was measured
    QString status;  // the handheld's answer, with its error message if any
    bool all = false; // every row stored on the other terminal
    qint64 mib = 0;
    qint64 rows = 0;
    double seconds = 0;
    qint64 workMs = 0; // the GUI thread's longest stretch of work
    qint64 stopMs = 0; // and longest stop

    QString summary(const char *other, const char *self) const
    {
        return QStringLiteral("%1; all %2 rows stored on the %3: %4 after %5 s; the %6's GUI thread: longest "
                              "work %7 ms, longest stop %8 ms")
            .arg(status)
            .arg(rows)
            .arg(QLatin1String(other), all ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(seconds, 0, 'f', 1)
            .arg(QLatin1String(self))
            .arg(workMs)
            .arg(stopMs);
    }
};

// Terminals 3 (master) and 5 (follower) in their own processes; the one
// the handheld sends `rows` to (the follower when `toTheFollower`) has the
// id that sorts first, so it opened the link.
LinkedSync benchThroughALink(bool toTheFollower, const QByteArray &rows)
{
    LinkedSync sync;
    const quint16 discovery = meshFreeUdpPort();
    MeshNodeProcess master(3, discovery);
    MeshNodeProcess follower(5, discovery, toTheFollower ? QStringLiteral("node-2") : QString());
    if (!meshLinked(master, follower)) {
        sync.failure = QStringLiteral("not linked: ") + follower.output();
        return sync;
    }
    MeshNodeProcess &sender = toTheFollower ? follower : master;
    MeshNodeProcess &receiver = toTheFollower ? master : follower;
    // Seeing each other is not yet holding the one link: on a loaded
    // machine it may still be on its way.
    QJsonArray links;
    if (!sender.askUntil("links", "links", [&links](const QJsonObject &event) {
            links = event.value("links").toArray();
            return links.size() == 1 && links.first().toObject().value("outgoing").toBool();
        })) {
        sync.failure = QStringLiteral("the link was not opened by the handheld's terminal: ")
            + QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact));
        return sync;
    }
    const QString id = toTheFollower ? QStringLiteral("wt-passed-on") : QStringLiteral("wt-relayed");
    RawWebSocket handheld;
    if (!handheld.attach(quint16(sender.port()), id)) {
        sync.failure = QStringLiteral("the handheld did not get in");
        return sync;
    }
    RawHeartbeats beats({&handheld});
    QTest::qWait(500); // registered
    sync.rows = rows.count("uuid");
    const QByteArray text = R"({"cmd":"sync","from":")" + id.toUtf8() + R"(","payload":{"data":{"order":)" + rows
        + R"(}},"request_id":"large","type":"request"})";
    sync.mib = text.size() / BENCH_MIB;
    sender.ask("stalls", "stalls");
    QElapsedTimer clock;
    clock.start();
    handheld.sendInFrames(text);
    sync.status = handheld.answer("large", BENCH_ANSWER_MS);
    for (const QJsonObject &answer : handheld.answers()) {
        if (answer.value("request_id") == QJsonValue("large") && answer.value("status") == QJsonValue("error"))
            sync.status += QStringLiteral(" \"%1\"").arg(answer.value("error_message").toString());
    }
    sync.all = QTest::qWaitFor([&] {
        return receiver.ask("count order", "count").value("rows").toInteger() == sync.rows;
    }, BENCH_ANSWER_MS);
    sync.seconds = double(clock.elapsed()) / 1000;
    const QJsonObject stalls = sender.ask("stalls", "stalls");
    sync.workMs = stalls.value("work_ms").toInteger();
    sync.stopMs = stalls.value("stop_ms").toInteger();
    return sync;
}
}

// Dense syncs of the largest size a handheld may send, against a terminal in
// its own process: peak memory, answers, and the GUI thread's longest stop.
class TestMeshBench : public QObject
{
    Q_OBJECT
private slots:
    void denseSyncsOfTheLargestSize()
    {
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        const qint64 pid = node.process.processId();
        const qint64 idle = meshPeakRss(pid);
        const qint64 bound = benchBound(idle);
        // One text for every handheld: the rows are written without copies.
        const QByteArray rows = RawWebSocket::denseRows("largest", BENCH_LARGEST);

        struct Round
        {
            const char *name;
            int handhelds;
            int syncsEach;
        };
        QStringList problems;
        for (const Round &round : {Round{"one", 1, 1}, Round{"four from one handheld", 1, 4},
                                   Round{"one from each of 40 handhelds", 40, 1}}) {
            node.ask("stalls", "stalls");
            std::vector<std::unique_ptr<RawWebSocket>> handhelds;
            for (int h = 0; h < round.handhelds; ++h) {
                handhelds.push_back(std::make_unique<RawWebSocket>());
                QVERIFY(handhelds.back()->attach(quint16(port), QStringLiteral("wt-%1-%2").arg(round.handhelds).arg(h)));
                // The others' syncs relayed to it are not kept: forty
                // handhelds would hold gigabytes of copies in this process.
                handhelds.back()->skipAbove = BENCH_MIB;
            }
            QList<RawWebSocket *> beating;
            for (const auto &handheld : handhelds)
                beating.append(handheld.get());
            RawHeartbeats beats(beating);
            QElapsedTimer clock;
            clock.start();
            for (int s = 0; s < round.syncsEach; ++s) {
                for (const auto &handheld : handhelds)
                    handheld->sendRows(QStringLiteral("%1-%2").arg(handheld->id).arg(s), rows);
            }
            QStringList statuses;
            for (const auto &handheld : handhelds) {
                for (int s = 0; s < round.syncsEach; ++s)
                    statuses.append(
                        handheld->answer(QStringLiteral("%1-%2").arg(handheld->id).arg(s), BENCH_ANSWER_MS));
            }
            const qint64 answeredMs = clock.elapsed();
            const QJsonObject stalls = node.ask("stalls", "stalls");
            const qint64 peak = meshPeakRss(pid);
            // The GUI thread's work is all Qt taking a frame in (reading it
            // into fresh buffers, unmasking, converting it to UTF-16);
            // nothing is parsed there. Printed beside its target, so that
            // every round prints whatever the machine's load.
            BenchFigures::print(QStringLiteral("dense syncs of %1 MiB, %2: %3 in %9 s; peak %4 MiB (idle %5 MiB, bound %6 MiB); "
                                               "GUI thread: longest work %7 ms (target under %10 ms), longest stop %8 ms")
                                    .arg(BENCH_LARGEST / BENCH_MIB)
                                    .arg(QLatin1String(round.name), benchStatuses(statuses))
                                    .arg(peak >> 20)
                                    .arg(idle >> 20)
                                    .arg(bound >> 20)
                                    .arg(stalls.value("work_ms").toInteger())
                                    .arg(stalls.value("stop_ms").toInteger())
                                    .arg(double(answeredMs) / 1000, 0, 'f', 1)
                                    .arg(round.handhelds == 1 ? BENCH_GUI_WORK_MS : BENCH_GUI_WORK_FORTY_MS));
            // The peak is printed beside its bound, not held to it here: the
            // mesh tests hold the same bound in small.
            // Every request answered "ok" or "busy", none closed: past the
            // byte budget the connections wait paused in turn. A sync from
            // one of forty is relayed to the other 39 as one shared text.
            const QString problem = benchStatusProblem(QLatin1String(round.name), statuses, round.handhelds == 1);
            if (!problem.isEmpty())
                problems.append(problem);

            // The display is alive and serves whoever comes next.
            RawWebSocket after;
            QString served;
            if (after.attach(quint16(port), QStringLiteral("wt-after-%1").arg(round.handhelds))) {
                after.sendFrame(RawWebSocket::Text, true, after.syncText("after"));
                served = after.answer("after", BENCH_ANSWER_MS);
            }
            if (served != QLatin1String("ok"))
                problems.append(QStringLiteral("%1: a handheld coming afterwards heard \"%2\"")
                                    .arg(QLatin1String(round.name), served));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // Handhelds ask for the point's orders (110,000 of them, every column
    // filled as a cash desk fills it: about 60 MiB of answer): one alone,
    // four at once, and four at once beside a dense sync of the largest
    // size. Each is answered whole or "busy" (beside the sync, all may be:
    // its copies to the four fill the byte budget). The peak is printed
    // beside its bound, the GUI thread's work beside its target.
    void initDbAnswersOfManyOrders()
    {
        constexpr int Orders = 110000;
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        const qint64 pid = node.process.processId();
        QVERIFY(node.ask(QStringLiteral("orders %1").arg(Orders), "orders").value("done").toBool());
        node.ask("live", "live");
        QVERIFY(meshResetPeak(pid));
        const qint64 idle = meshPeakRss(pid);
        const qint64 bound = benchBound(idle);
        const QByteArray rows = RawWebSocket::denseRows("beside", BENCH_LARGEST);

        struct Round
        {
            int asking;
            bool besideASync;
        };
        QStringList problems;
        for (const Round &round : {Round{1, false}, Round{4, false}, Round{4, true}}) {
            node.ask("live", "live");
            QVERIFY(meshResetPeak(pid));
            const qint64 before = meshPeakRss(pid);
            const QString name = QStringLiteral("wt-load-%1%2").arg(round.asking).arg(round.besideASync ? "-s" : "");
            const auto handhelds = meshAttach(round.asking, port, name);
            QCOMPARE(handhelds.size(), size_t(round.asking));
            RawWebSocket sender;
            if (round.besideASync)
                QVERIFY(sender.attach(quint16(port), name + "-sender"));
            QList<RawWebSocket *> beating{&sender};
            for (const auto &handheld : handhelds)
                beating.append(handheld.get());
            RawHeartbeats beats(beating);
            QTest::qWait(500); // registered
            node.ask("stalls", "stalls");
            for (const auto &handheld : handhelds)
                handheld->sendText({{"type", "request"}, {"cmd", "initDB"}, {"from", handheld->id},
                                    {"request_id", handheld->id},
                                    {"payload", QJsonObject{{"tables", QJsonArray{"order"}}}}});
            if (round.besideASync)
                sender.sendRows("beside", rows);
            QStringList statuses;
            int whole = 0;
            qsizetype bytes = 0;
            for (const auto &handheld : handhelds) {
                statuses.append(handheld->answer(handheld->id, BENCH_ANSWER_MS));
                for (qsizetype i = 0; i < handheld->texts.size(); ++i) {
                    if (handheld->answers().at(i).value("payload").toObject().value("order").toArray().size() == Orders) {
                        ++whole;
                        bytes = handheld->texts.at(i).size();
                    }
                }
            }
            const QString beside = round.besideASync ? sender.answer("beside", BENCH_ANSWER_MS) : QString();
            const QJsonObject stalls = node.ask("stalls", "stalls");
            const qint64 peak = meshPeakRss(pid);
            // Once every answer is read, what they held is given back: the
            // figure is what the process holds then (waited for a while, so
            // that a slow machine's late frees count), beside what it held
            // before.
            qint64 after = 0;
            (void)QTest::qWaitFor([&] {
                return (after = qint64(node.ask("live", "live").value("bytes").toDouble())) < before + 32 * BENCH_MIB;
            }, 60000);
            const qint64 workTarget = round.besideASync ? BENCH_GUI_WORK_MS : BENCH_INITDB_WORK_MS;
            BenchFigures::print(QStringLiteral("initDB of %1 orders (%2 MiB of answer), %3 at once%4: %5, %6 whole; "
                                               "peak %7 MiB (%8 MiB before, %12 MiB after, bound %9 MiB); GUI thread: "
                                               "longest work %10 ms (target under %13 ms), longest stop %11 ms")
                                    .arg(Orders)
                                    .arg(bytes / BENCH_MIB)
                                    .arg(round.asking)
                                    .arg(round.besideASync ? QStringLiteral(" beside a dense sync (%1)").arg(beside)
                                                           : QString())
                                    .arg(benchStatuses(statuses))
                                    .arg(whole)
                                    .arg(peak >> 20)
                                    .arg(before >> 20)
                                    .arg(bound >> 20)
                                    .arg(stalls.value("work_ms").toInteger())
                                    .arg(stalls.value("stop_ms").toInteger())
                                    .arg(after >> 20)
                                    .arg(workTarget));
            // Every "ok" carried the whole table; alone, every one is "ok".
            if (statuses.count("ok") != whole || statuses.contains(QString())
                || (!round.besideASync && whole != round.asking))
                problems.append(QStringLiteral("%1 at once%2: %3, %4 whole")
                                    .arg(round.asking)
                                    .arg(round.besideASync ? QStringLiteral(" beside a sync") : QString())
                                    .arg(benchStatuses(statuses))
                                    .arg(whole));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QCOMPARE(node.process.state(), QProcess::Running);
    }

    // Three handhelds that read beside one that sends two 40 MiB syncs of
    // dense rows: the master passes each on to all three, and none of them
    // is closed however much waits for them at once.
    void threeReadersBesideTwoLargeSyncs()
    {
        MeshNodeProcess node(3, meshFreeUdpPort());
        const int port = node.port();
        QVERIFY2(port > 0, qPrintable(node.output()));
        std::vector<std::unique_ptr<RawWebSocket>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<RawWebSocket>());
            QVERIFY(readers.back()->attach(quint16(port), QStringLiteral("wt-reader-%1").arg(i)));
        }
        RawWebSocket sender;
        QVERIFY(sender.attach(quint16(port), "wt-sender"));
        RawHeartbeats beats({readers.at(0).get(), readers.at(1).get(), readers.at(2).get(), &sender});
        QTest::qWait(500); // registered
        const QByteArray rows = RawWebSocket::denseRows("forty", 40 * BENCH_MIB);
        sender.sendRows("forty-1", rows);
        sender.sendRows("forty-2", rows);
        const QStringList statuses{sender.answer("forty-1", BENCH_ANSWER_MS), sender.answer("forty-2", BENCH_ANSWER_MS)};
        const int passedOn = statuses.count("ok");
        QVERIFY(QTest::qWaitFor([&] {
            for (const auto &reader : readers) {
                if (reader->texts.size() < passedOn && reader->isOpen())
                    return false;
            }
            return true;
        }, BENCH_ANSWER_MS));
        int open = 0;
        for (const auto &reader : readers)
            open += reader->isOpen() ? 1 : 0;
        BenchFigures::print(QStringLiteral("two dense syncs of 40 MiB beside three reading handhelds: %1; %2 of 3 readers open")
                                .arg(benchStatuses(statuses))
                                .arg(open));
        QCOMPARE(open, 3);
        QCOMPARE(statuses.first(), QStringLiteral("ok"));
    }

    // Terminals 3 (master) and 5: two handhelds on 3 send four dense
    // batches each at once, eight relayed to 5 on its one link; 5 stores
    // every row.
    void aFollowerStoresEveryRelayedBatch()
    {
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess n3(3, discovery);
        MeshNodeProcess n5(5, discovery);
        QVERIFY2(meshLinked(n3, n5), qPrintable(n5.output()));
        const auto handhelds = meshAttach(2, n3.port(), "wt-batches");
        QCOMPARE(handhelds.size(), size_t(2));
        RawHeartbeats beats({handhelds.at(0).get(), handhelds.at(1).get()});
        const qint64 rows = meshSendBatches(handhelds, 4, 4 * BENCH_MIB);
        const QStringList statuses = meshBatchAnswers(handhelds, 4, BENCH_ANSWER_MS);
        QElapsedTimer stored;
        stored.start();
        const bool all = QTest::qWaitFor([&] {
            return n5.ask("count order", "count").value("rows").toInteger() == rows;
        }, BENCH_ANSWER_MS);
        BenchFigures::print(QStringLiteral("eight dense batches of 4 MiB relayed to a follower: %1; all %2 rows "
                                           "stored on the follower: %3, %4 ms after the last answer")
                                .arg(benchStatuses(statuses))
                                .arg(rows)
                                .arg(all ? "yes" : "no")
                                .arg(stored.elapsed()));
        QCOMPARE(statuses.count("ok"), 8);
        QVERIFY(all);
    }
    // Terminals 3 (master) and 5, whose storing is slowed, their own
    // budgets: two handhelds on 3 send 24 syncs of 48 MiB (a few hundred
    // rows padded with blanks, 1.1 GiB in all), each again after "busy";
    // 5 holds its master's link back while they do not fit and stores every
    // row. Its peak is printed beside one such batch alone and the bound.
    void aFollowerUnderAFloodFromItsMaster()
    {
        MeshFollowerFlood flood;
        flood.batches = 12;
        flood.bytes = 48 * BENCH_MIB;
        flood.answerMs = BENCH_ANSWER_MS;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(flood.run(), qPrintable(flood.failure));
        const qint64 bound = benchBound(flood.alone);
        BenchFigures::print(QStringLiteral("a follower under %1 syncs of %2 MiB from its master: peak %3 MiB "
                                           "(alone %4 MiB, bound %5 MiB); %6 \"busy\" answers to the senders; "
                                           "%7 of %8 rows stored, link kept: %9, in %10 s")
                                .arg(flood.handhelds * flood.batches)
                                .arg(flood.bytes / BENCH_MIB)
                                .arg(flood.peak / BENCH_MIB)
                                .arg(flood.alone / BENCH_MIB)
                                .arg(bound / BENCH_MIB)
                                .arg(flood.busy)
                                .arg(flood.stored)
                                .arg(flood.rows)
                                .arg(flood.linkKept ? "yes" : "no")
                                .arg(double(clock.elapsed()) / 1000, 0, 'f', 1));
        QCOMPARE(flood.stored, flood.rows);
        QVERIFY(flood.linkKept);
    }

    // A handheld sends a dense sync of the largest size in frames of
    // 512 KiB, as QWebSocket sends it, to one of terminals 3 (master) and 5
    // (follower), the one that opened the link between them (its id sorts
    // first): the master relays it to the follower, a follower passes it on
    // to its master, each in masked frames. The other terminal stores every
    // row. The figure of each is the GUI thread's longest stretch of work on
    // the terminal the handheld is on, which swings with the machine's load:
    // the two take turns, several runs each, and each is printed as the
    // median and spread of its runs, the pass-on beside the relay. A
    // follower answers its handheld once the master answered it, which
    // applies the rows first: on a loaded machine the master may take longer
    // than the follower waits ("error").
    void aLargeSyncRelayedAndPassedOnOnAnOpenedLink()
    {
        const QByteArray rows = RawWebSocket::denseRows("through", BENCH_LARGEST);
        QList<double> relayWork;
        QList<double> passOnWork;
        QStringList problems;
        qint64 mib = 0;
        for (int run = 1; run <= BENCH_LINK_RUNS; ++run) {
            const LinkedSync relay = benchThroughALink(false, rows);
            const LinkedSync passOn = benchThroughALink(true, rows);
            for (const LinkedSync *sync : {&relay, &passOn}) {
                const bool relayed = sync == &relay;
                const QString name = QStringLiteral("run %1, %2").arg(run).arg(relayed ? "relay" : "pass-on");
                if (!sync->failure.isEmpty()) {
                    problems.append(name + QStringLiteral(": ") + sync->failure);
                    continue;
                }
                mib = sync->mib;
                (relayed ? relayWork : passOnWork).append(double(sync->workMs));
                BenchFigures::print(
                    relayed ? QStringLiteral("run %1: a dense sync of %2 MiB relayed by the master on the link it "
                                             "opened: %3")
                                  .arg(run)
                                  .arg(sync->mib)
                                  .arg(sync->summary("follower", "master"))
                            : QStringLiteral("run %1: the same sync passed on by a follower to its master on the "
                                             "link it opened: %2")
                                  .arg(run)
                                  .arg(sync->summary("master", "follower")));
                // The relay is answered once stored; a follower's answer
                // may be "error" when its master took long, but it comes.
                if ((relayed && sync->status != QLatin1String("ok")) || sync->status.isEmpty() || !sync->all)
                    problems.append(QStringLiteral("%1: %2, all rows stored: %3")
                                        .arg(name, sync->status, sync->all ? "yes" : "no"));
            }
        }
        BenchFigures::print(QStringLiteral("the master's relay of a dense sync of %1 MiB, the GUI thread's longest "
                                           "work: %2 (target under %3 ms)")
                                .arg(mib)
                                .arg(BenchFigures::spread(relayWork, "ms"))
                                .arg(BENCH_RELAY_WORK_MS));
        BenchFigures::print(QStringLiteral("a follower's pass-on of the same sync, the GUI thread's longest work: %1; "
                                           "medians: %2")
                                .arg(BenchFigures::spread(passOnWork, "ms"))
                                .arg(BenchFigures::compare(BenchFigures::median(passOnWork),
                                                           BenchFigures::median(relayWork), "ms",
                                                           QStringLiteral("no more than the master's relay"))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    }

    // A handheld sends a dense sync of 60 MiB, in frames of 512 KiB, to a
    // terminal in this process, the master, which stores it and relays it on
    // the link it opened to a stand-in follower. What the terminal's GUI
    // thread allocated meanwhile is printed beside Qt's own intake of the
    // same message on that thread (a bare QWebSocket taking it in, the most
    // of three takes, measured first in the same run) and the difference, in
    // which a copy of the message in pieces would show as its size again.
    // The intake itself has been seen a hundred MiB apart from one run to
    // the next: no figure is judged, only the answer, the rows and the relay.
    void guiThreadBytesOfARelayedSyncBesideQtsIntake()
    {
        QVERIFY(AllocationMeter::active());
        const QByteArray rows = RawWebSocket::denseRows("intake", 60 * BENCH_MIB);
        const QByteArray text = R"({"cmd":"sync","from":"wt-intake","payload":{"data":{"order":)" + rows
            + R"(}},"request_id":"large","type":"request"})";
        const auto send = [&text](RawWebSocket &handheld) { handheld.sendInFrames(text); };
        const quint64 intake = largestQtIntakeBytes(send, BENCH_ANSWER_MS);
        QVERIFY2(intake > 0, "a bare QWebSocket did not take the message in");

        PointDbFixture db(PointDbFixture::Started);
        const QVariant shortName = qApp->property("SHORT_APP_NAME");
        qApp->setProperty("SHORT_APP_NAME", "qu");
        const auto nameBack = qScopeGuard([&shortName] { qApp->setProperty("SHORT_APP_NAME", shortName); });
        AppEnv env;
        setUpTerminalEnv(env, 1, "aaa", QStringLiteral("point-1"));
        LogicService logic(&env);
        WebSocketPeer master(&env, &logic);
        // The follower, in this process, may answer a ping only once it has
        // read the whole message.
        master.setPingInterval(3600 * 1000);
        master.run();
        OpenedLinkEnd follower("sss", 5);
        master.onPeerDiscovered("127.0.0.1", follower.port());
        QVERIFY(QTest::qWaitFor([&] { return master.peerIds().size() == 1 && master.isMasterTerminal(); },
                                BENCH_ANSWER_MS));
        QThreadPool::globalInstance()->waitForDone(); // the backlog read at registration

        // The handheld writes and reads on a thread of its own: what is
        // measured is the terminal's work alone.
        const quint16 port = master.serverPort();
        // 1 to send, -1 to give up (a check failed before the meter ran).
        std::atomic<int> go{0};
        QString status; // read only once the thread has ended
        std::unique_ptr<QThread> handheldThread(QThread::create([&] {
            RawWebSocket handheld;
            if (!handheld.attach(port, "wt-intake")
                || !QTest::qWaitFor([&] { return go.load() != 0; }, BENCH_ANSWER_MS) || go.load() < 0)
                return;
            send(handheld);
            status = handheld.answer("large", BENCH_ANSWER_MS);
        }));
        handheldThread->start();
        // The master answers on this thread: it keeps its events going while
        // the handheld waits.
        const auto ended = [&] {
            return QTest::qWaitFor([&] { return handheldThread->isFinished(); }, BENCH_ANSWER_MS);
        };
        const auto joined = qScopeGuard([&] {
            int waiting = 0;
            go.compare_exchange_strong(waiting, -1);
            ended();
            handheldThread->wait();
        });
        QVERIFY(QTest::qWaitFor([&] { return master.clientIds().size() == 1 || handheldThread->isFinished(); },
                                BENCH_ANSWER_MS));
        QVERIFY2(!handheldThread->isFinished(), "the handheld did not get in");
        AllocationMeter meter;
        meter.start();
        go = 1;
        const bool answered = ended();
        const bool relayed = QTest::qWaitFor([&] { return !follower.received("request", "sync").isEmpty(); },
                                             BENCH_ANSWER_MS);
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY2(answered, "the handheld heard no answer in time");
        const double guiMib = double(meter.allocatedBytes()) / BENCH_MIB;
        const double intakeMib = double(intake) / BENCH_MIB;
        BenchFigures::print(QStringLiteral("a dense sync of %1 MiB stored and relayed by a terminal in this process "
                                           "(%2): its GUI thread allocated %3 MiB; Qt's own intake of the message "
                                           "there %4 MiB (the most of 3 takes); difference %5 MiB")
                                .arg(text.size() / BENCH_MIB)
                                .arg(status.isEmpty() ? QStringLiteral("no answer") : status)
                                .arg(guiMib, 0, 'f', 1)
                                .arg(intakeMib, 0, 'f', 1)
                                .arg(guiMib - intakeMib, 0, 'f', 1));
        QCOMPARE(status, QStringLiteral("ok"));
        QVERIFY(relayed);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM `order`").toLongLong(), qint64(rows.count("uuid")));
    }
};

VX4_REGISTER_TEST(TestMeshBench)
#include "tst_meshbench.moc"
