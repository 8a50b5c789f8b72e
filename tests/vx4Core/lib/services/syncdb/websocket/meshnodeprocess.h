#pragma once

#include "rawwebsocket.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// A terminal of a point as its own process (mesh_node), for the tests and
// benchmarks of the peer mesh across processes.
inline const QString MESH_POINT = QStringLiteral("point-mesh");
inline constexpr int MESH_WAIT_MS = 30000;
// How long a check waits for something it must see beside a busy loop on
// every core: a give-up, never the verdict.
inline constexpr int MESH_PATIENCE_MS = 300000;

inline quint16 meshFreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// One terminal in its own process (mesh_node), with its own data folder,
// announcing itself to the loopback broadcast address only. Its device id is
// "node-<user id>" unless given: of two terminals, the one whose id sorts
// first opens the link between them.
class MeshNodeProcess
{
public:
    MeshNodeProcess(int userId, quint16 discoveryPort, const QString &uuid = QString()) : userId(userId)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VX4_DISCOVERY_PORT", QString::number(discoveryPort));
        environment.insert("VX4_BEACON_TARGETS", "127.255.255.255");
        environment.remove("VX4_BEACON_OFF");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { readEvents(); });
        process.start(QStringLiteral(MESH_NODE),
                      {"--uuid", uuid.isEmpty() ? QStringLiteral("node-%1").arg(userId) : uuid, "--terminal-user-id",
                       QString::number(userId), "--point", MESH_POINT});
    }

    ~MeshNodeProcess()
    {
        kill();
        // A failed check is read beside what the node logged meanwhile: its
        // lines from its start, within this test function, the last of them
        // when there are many.
        if (QTest::currentTestFailed())
            printLog();
    }

    // A test that polls the node fills its output with the same answer
    // again and again, between the node's own lines: an answer equal to the
    // one before it is left out, so that what the node logged is not pushed
    // out of the last lines.
    static constexpr qsizetype PrintedLines = 400;
    void printLog()
    {
        raw += process.readAllStandardOutput();
        const QList<QByteArray> lines = raw.split('\n');
        QList<QByteArray> shown;
        QByteArray lastEvent;
        qsizetype repeated = 0;
        for (const QByteArray &line : lines) {
            if (line.startsWith("EVENT ")) {
                if (line == lastEvent) {
                    ++repeated;
                    continue;
                }
                lastEvent = line;
            }
            shown.append(line);
        }
        const qsizetype from = qMax<qsizetype>(0, shown.size() - PrintedLines);
        fprintf(stderr, "--- node %d logged %lld lines; %lld answers equal to the one before left out; the last %lld:\n",
                userId, qint64(lines.size()), qint64(repeated), qint64(shown.size() - from));
        for (qsizetype i = from; i < shown.size(); ++i)
            fprintf(stderr, "[node %d] %s\n", userId, shown.at(i).constData());
        fflush(stderr);
    }

    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }

    // The first event since `from` that `match` accepts; empty when none
    // came within the wait.
    QJsonObject waitEvent(const std::function<bool(const QJsonObject &)> &match, qsizetype from = 0)
    {
        QJsonObject found;
        const bool seen = QTest::qWaitFor([&] {
            for (qsizetype i = from; i < events.size(); ++i) {
                if (match(events.at(i))) {
                    found = events.at(i);
                    return true;
                }
            }
            return process.state() == QProcess::NotRunning;
        }, MESH_WAIT_MS);
        Q_UNUSED(seen); // `found` stays empty
        return found;
    }

    QJsonObject ask(const QString &command, const QString &event)
    {
        const qsizetype from = events.size();
        process.write(command.toUtf8() + '\n');
        return waitEvent([&](const QJsonObject &e) { return e.value("event").toString() == event; }, from);
    }

    // Asks until `accept` takes the answer or the wait is over.
    bool askUntil(const QString &command, const QString &event,
                  const std::function<bool(const QJsonObject &)> &accept)
    {
        return QTest::qWaitFor([&] { return accept(ask(command, event)); }, MESH_WAIT_MS);
    }

    int port() { return waitEvent([](const QJsonObject &e) { return e.value("event") == "port"; }).value("port").toInt(); }

    // The last "peers" event: terminal user id to whether it is the master.
    QMap<int, bool> peers() const
    {
        for (qsizetype i = events.size() - 1; i >= 0; --i) {
            if (events.at(i).value("event") != "peers")
                continue;
            QMap<int, bool> seen;
            for (const QJsonValue &peer : events.at(i).value("peers").toArray())
                seen.insert(peer.toObject().value("id").toInt(), peer.toObject().value("master").toBool());
            return seen;
        }
        return {};
    }

    bool isMaster() const
    {
        for (qsizetype i = events.size() - 1; i >= 0; --i) {
            if (events.at(i).value("event") == "master")
                return events.at(i).value("master").toBool();
        }
        return false;
    }

    QString output() const { return QString::fromUtf8(raw.right(3000)); }

    // The first line it logged (its log lines are echoed on standard output
    // as they are stored in its logs.db) from `from` on that holds `text`;
    // empty when none did yet.
    QString logged(const QByteArray &text, qsizetype from = 0) const
    {
        const qsizetype at = raw.indexOf(text, from);
        if (at < 0)
            return {};
        const qsizetype begin = raw.lastIndexOf('\n', at) + 1;
        const qsizetype end = raw.indexOf('\n', at);
        return QString::fromUtf8(raw.mid(begin, end < 0 ? -1 : end - begin));
    }
    // Every value of `key=` in the lines it logged from `from` on that hold `text`.
    QList<qint64> loggedValues(const QByteArray &text, const QByteArray &key, qsizetype from = 0) const
    {
        QList<qint64> values;
        for (const QByteArray &line : raw.mid(from).split('\n')) {
            const qsizetype at = line.indexOf(key + '=');
            if (line.contains(text) && at >= 0)
                values.append(line.mid(at + key.size() + 1).split(' ').first().toLongLong());
        }
        return values;
    }

    const int userId;
    QTemporaryDir home;
    QProcess process;
    QList<QJsonObject> events;
    QByteArray raw;

private:
    void readEvents()
    {
        const QByteArray chunk = process.readAllStandardOutput();
        raw += chunk;
        pending += chunk;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("EVENT "))
                events.append(QJsonDocument::fromJson(line.mid(6)).object());
        }
    }

    QByteArray pending;
};

// The peak resident memory of a process so far, in bytes; 0 when unknown.
inline qint64 meshPeakRss(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}


// Starts the process's peak resident memory again from what it holds now.
inline bool meshResetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Each handheld sends `batches` syncs of dense rows of about `bytes` each,
// all at once, in turns; the rows sent in all.
inline qint64 meshSendBatches(const std::vector<std::unique_ptr<RawWebSocket>> &handhelds, int batches,
                              qsizetype bytes)
{
    qint64 rows = 0;
    for (int batch = 0; batch < batches; ++batch) {
        for (const auto &handheld : handhelds) {
            const QString id = QStringLiteral("%1-%2").arg(handheld->id).arg(batch);
            const QByteArray batchRows = RawWebSocket::denseRows(id, bytes);
            rows += batchRows.count("uuid");
            handheld->sendRows(id, batchRows);
        }
    }
    return rows;
}

// The statuses of the answers to those batches, in the same order.
inline QStringList meshBatchAnswers(const std::vector<std::unique_ptr<RawWebSocket>> &handhelds, int batches,
                                    int timeoutMs)
{
    QStringList statuses;
    for (const auto &handheld : handhelds) {
        for (int batch = 0; batch < batches; ++batch)
            statuses.append(handheld->answer(QStringLiteral("%1-%2").arg(handheld->id).arg(batch), timeoutMs));
    }
    return statuses;
}

// Whether `master` and `follower` see each other, the master as such.
inline bool meshLinked(MeshNodeProcess &master, MeshNodeProcess &follower)
{
    return master.port() > 0 && follower.port() > 0 && QTest::qWaitFor([&] {
        return master.peers().size() == 1 && follower.peers().value(master.userId);
    }, MESH_WAIT_MS);
}

// A master (user id 3) in front of a follower (5) whose storing is slowed,
// each its own process: handhelds on the master send syncs of `bytes` (a
// few hundred dense rows padded with blanks), each sent again after "busy"
// until it is "ok"; the follower stores them one at a time, slower than
// they come. Budgets are "<work> <held>" for the "budgets" command; empty
// keeps a terminal's own.
struct MeshFollowerFlood
{
    int handhelds = 2;
    int batches = 8; // from each handheld
    qsizetype bytes = 8 * 1024 * 1024;
    int rowsPerBatch = 300;
    int slowRows = 30000; // read for each row the follower stores (about 2 ms)
    QString followerBudgets;
    QString masterBudgets;
    int answerMs = 120000;

    qint64 alone = 0;    // the follower's peak with one such batch
    qint64 peak = 0;     // its peak under the flood
    qint64 rows = 0;     // sent, each once
    qint64 stored = -1;  // on the follower in the end
    int busy = 0;        // "busy" answers the senders heard
    bool linkKept = false;
    QString failure;

    QByteArray batch(const QString &seed) const
    {
        QByteArray rows = RawWebSocket::denseRows(seed, rowsPerBatch * 63);
        return rows + QByteArray(qMax<qsizetype>(0, bytes - rows.size()), ' ');
    }

    bool run()
    {
        const quint16 discovery = meshFreeUdpPort();
        MeshNodeProcess master(3, discovery);
        MeshNodeProcess follower(5, discovery);
        if (!meshLinked(master, follower))
            return fail("not linked: " + follower.output());
        if (!followerBudgets.isEmpty())
            follower.ask("budgets " + followerBudgets, "budgets");
        if (!masterBudgets.isEmpty())
            master.ask("budgets " + masterBudgets, "budgets");
        if (!follower.ask(QStringLiteral("slow-store order %1").arg(slowRows), "slow-store").value("done").toBool())
            return fail("no slow store");
        const auto senders = meshAttach(handhelds, master.port(), "wt-flood");
        if (senders.size() != size_t(handhelds))
            return fail("handhelds not attached");
        QList<RawWebSocket *> beating;
        for (const auto &sender : senders)
            beating.append(sender.get());
        RawHeartbeats beats(beating);
        const qint64 pid = follower.process.processId();

        // One alone, stored on the follower, for the figure to compare with.
        const QByteArray first = batch("alone");
        senders.front()->sendRows("alone", first);
        if (senders.front()->answer("alone", answerMs) != QLatin1String("ok"))
            return fail("the first batch was not stored on the master");
        const qint64 firstRows = first.count("uuid");
        if (!storedOn(follower, firstRows))
            return fail("the first batch was not stored on the follower");
        alone = meshPeakRss(pid);
        rows = firstRows;
        const qsizetype linkedFrom = follower.events.size();

        struct Pending
        {
            RawWebSocket *sender;
            QString seed;
            int attempt;
        };
        QList<Pending> pending;
        for (int b = 0; b < batches; ++b) {
            for (const auto &sender : senders) {
                const QString seed = QStringLiteral("%1-b%2").arg(sender->id).arg(b);
                const QByteArray text = batch(seed);
                rows += text.count("uuid");
                sender->sendRows(seed + "-0", text);
                pending.append({sender.get(), seed, 0});
            }
        }
        while (!pending.isEmpty()) {
            Pending next = pending.takeFirst();
            const QString status = next.sender->answer(QStringLiteral("%1-%2").arg(next.seed).arg(next.attempt), answerMs);
            if (status == QLatin1String("ok"))
                continue;
            if (status != QLatin1String("error") || next.attempt > 200)
                return fail(QStringLiteral("%1: \"%2\"").arg(next.seed, status));
            ++busy;
            QTest::qWait(300);
            ++next.attempt;
            next.sender->sendRows(QStringLiteral("%1-%2").arg(next.seed).arg(next.attempt), batch(next.seed));
            pending.append(next);
        }
        storedOn(follower, rows);
        peak = meshPeakRss(pid);
        linkKept = follower.peers().value(master.userId);
        for (qsizetype i = linkedFrom; i < follower.events.size(); ++i) {
            const QJsonObject &event = follower.events.at(i);
            if (event.value("event") != "peers")
                continue;
            bool seen = false;
            for (const QJsonValue &peer : event.value("peers").toArray())
                seen = seen || peer.toObject().value("id").toInt() == master.userId;
            linkKept = linkKept && seen;
        }
        return true;
    }

private:
    bool storedOn(MeshNodeProcess &node, qint64 count)
    {
        (void)QTest::qWaitFor([&] {
            stored = qint64(node.ask("count order", "count").value("rows").toDouble());
            return stored >= count;
        }, answerMs);
        return stored >= count;
    }
    bool fail(const QString &why)
    {
        failure = why;
        return false;
    }
};
