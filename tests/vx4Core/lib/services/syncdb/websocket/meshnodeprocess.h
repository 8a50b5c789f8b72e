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
#include <functional>
#include <memory>
#include <vector>

// A terminal of a point as its own process (mesh_node), for the tests and
// benchmarks of the peer mesh across processes.
inline const QString MESH_POINT = QStringLiteral("point-mesh");
inline constexpr int MESH_WAIT_MS = 30000;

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

    ~MeshNodeProcess() { kill(); }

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
