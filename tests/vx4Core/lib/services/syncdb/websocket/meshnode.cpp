// One terminal of a point as its own process, for the tests of the peer mesh
// across processes: the real application core with its data in $HOME, its
// "terminal" and "waiter-config" rows written before the local
// synchronisation starts (peer server on a free port).
//     mesh_node --uuid <device> --terminal-user-id <id> --point <uuid>
// It prints one event per line as "EVENT <json>": "port" (its peer
// server), "master" (this terminal's role), "peers" (the online devices it
// sees), and the answers to the commands it reads from standard input, one
// per line:
//     journal <table> <row json>   stores the row and journals it, announced
//     row <table> <uuid>           the stored row, or null
//     journal-of <entity uuid>     its journal rows with their sent flag
//     journal-fails <0|1>          from now on every journal write fails, or not
//     hold-writes <ms>             from now on a stored order whose comment is
//                                  "hold" keeps its write transaction open
//                                  that long (0: no more)
//     pass-on-timeout <ms> [<ms per MiB>]
//                                  how long a sync passed on to the master may
//                                  wait for its answer: that, and as much more
//                                  as given (3 s by default) per MiB of the
//                                  sync and of the 70 MiB the master may have
//                                  admitted to store ahead of it
//     orders <count>               stores that many realistic orders at once
//     silence <ms> <ping ms>       handhelds silent that long are closed, checked
//                                  at every ping tick
//     close-grace <ms>             how long a closed link may take to close
//     held-link <ms> <ms per MiB>  how long a peer that has a sync of ours to
//                                  answer may miss its pongs (see
//                                  WebSocketPeer::HeldLinkMs)
//     held                         the bytes the peer server holds and the
//                                  links it is closing
//     live                         the resident memory once the allocator
//                                  has given its free pages back ("live")
//     resident                     the resident memory as it is ("resident")
//     budgets <work> <held>        the peer server's work account and byte
//                                  budget, in bytes
//     work                         what the requests admitted and not ended
//                                  yet cost in the work account ("work"), and
//                                  the most they ever did ("peak")
//     slow-store <table> <rows>    from now on every row stored in the table
//                                  first reads that many rows of a table of
//                                  its own (storing made slower)
//     count <table>                how many rows the table holds
//     links                        the registered terminals, each with whether
//                                  this one opened the link
//     stalls                       the GUI thread's longest stretch of work
//                                  (its own CPU time) and longest stop (wall
//                                  clock) between two ticks of a 5 ms timer
//                                  since the last "stalls"
//     gui-heap [start]             what the GUI thread allocated and freed
//                                  since "gui-heap start" (see AllocationMeter)
//     take-in <port> <file>        the text in the file, read beforehand,
//                                  handed to the peer server as if the
//                                  connection from <port> had just taken it
//                                  in: through that socket's own signal, with
//                                  "gui-heap start" right before ("take-in",
//                                  with whether the connection was there)
//     quit
#include "allocationmeter.h"
#include "appcore/appcore.h"
#include "loopbackonly.h"
#include "models/localdevicemodel.h"
#include "models/syncmodel.h"
#include "repos/envrepo.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/dbconnectionregistry.h"
#include "shared/memorytuning.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebSocket>
#include <time.h>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <sqlite3.h>
#include <chrono>
#include <string>
#include <thread>

namespace {
// A journalled row as the journal model takes one.
struct MeshNodeRow
{
    QString uuid;
    QString table;
    QJsonObject body;
    QString tableName() const { return table; }
    QJsonObject toChangedJson() const { return body; }
};

void meshNodeEvent(const QJsonObject &event)
{
    const QByteArray text = QJsonDocument(event).toJson(QJsonDocument::Compact);
    std::printf("EVENT %s\n", text.constData());
    std::fflush(stdout);
}

QString meshNodeOption(const QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

bool meshNodeTableName(const QString &table)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_]+$"));
    return plain.match(table).hasMatch();
}

// mesh_node_hold(ms): sleeps that long, on every connection the process
// opens; a trigger calls it inside a writer's transaction.
void meshNodeHold(sqlite3_context *context, int, sqlite3_value **values)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(values[0])));
    sqlite3_result_null(context);
}

int meshNodeHoldFunction(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "mesh_node_hold", 1, SQLITE_UTF8, nullptr, meshNodeHold, nullptr, nullptr);
}

qint64 meshNodeThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QJsonValue meshNodeValue(const QVariant &value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value);
}

class MeshNodeCore : public AppCore
{
public:
    void startMesh() { startLocalSync(); }
};

class MeshNode : public QObject
{
public:
    explicit MeshNode(MeshNodeCore *core) : m_core(core), m_sync(core->services().localSyncDBService)
    {
        connect(m_sync, &ILocalSyncDbService::masterChanged, this,
                [](bool master) { meshNodeEvent({{"event", "master"}, {"master", master}}); });
        LocalDeviceModel *model = m_sync->deviceModel();
        connect(model, &QAbstractItemModel::dataChanged, this, &MeshNode::printPeers);
        connect(model, &QAbstractItemModel::rowsInserted, this, &MeshNode::printPeers);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MeshNode::printPeers);
        connect(model, &QAbstractItemModel::modelReset, this, &MeshNode::printPeers);
        m_tick.setInterval(5);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const qint64 cpu = meshNodeThreadCpuMs();
            m_longestWork = qMax(m_longestWork, cpu - m_lastCpu);
            m_longestStop = qMax(m_longestStop, m_clock.elapsed() - m_lastTick);
            m_lastCpu = cpu;
            m_lastTick = m_clock.elapsed();
        });
        m_clock.start();
        m_lastCpu = meshNodeThreadCpuMs();
        m_tick.start();
    }

    void start()
    {
        m_core->startMesh();
        WebSocketPeer *peer = this->peer();
        meshNodeEvent({{"event", "port"},
                       {"port", peer ? int(peer->serverPort()) : 0},
                       {"id", peer ? peer->localId() : QString()}});
        meshNodeEvent({{"event", "master"}, {"master", peer && peer->isMasterTerminal()}});
    }

    void command(const QString &line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("journal"))
            journal(line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2));
        else if (verb == QLatin1String("row"))
            row(line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2, 2));
        else if (verb == QLatin1String("journal-of"))
            journalOf(line.section(QLatin1Char(' '), 1, 1));
        else if (verb == QLatin1String("journal-fails"))
            journalFails(line.section(QLatin1Char(' '), 1, 1) == QLatin1String("1"));
        else if (verb == QLatin1String("hold-writes"))
            holdWrites(line.section(QLatin1Char(' '), 1, 1).toInt());
        else if (verb == QLatin1String("pass-on-timeout")) {
            if (WebSocketPeer *peer = this->peer()) {
                const QString perMiB = line.section(QLatin1Char(' '), 2, 2);
                peer->setPassOnTimeout(line.section(QLatin1Char(' '), 1, 1).toInt(),
                                       perMiB.isEmpty() ? WebSocketSyncRelay::AnswerMsPerMiB : perMiB.toInt());
            }
            meshNodeEvent({{"event", "pass-on-timeout"}});
        } else if (verb == QLatin1String("orders"))
            orders(line.section(QLatin1Char(' '), 1, 1).toInt());
        else if (verb == QLatin1String("silence"))
            silence(line.section(QLatin1Char(' '), 1, 1).toInt(), line.section(QLatin1Char(' '), 2, 2).toInt());
        else if (verb == QLatin1String("held-link")) {
            if (WebSocketPeer *peer = this->peer())
                peer->setHeldLinkPatience(line.section(QLatin1Char(' '), 1, 1).toInt(),
                                          line.section(QLatin1Char(' '), 2, 2).toInt());
            meshNodeEvent({{"event", "held-link"}});
        } else if (verb == QLatin1String("close-grace")) {
            if (WebSocketPeer *peer = this->peer())
                peer->setCloseGrace(line.section(QLatin1Char(' '), 1, 1).toInt());
            meshNodeEvent({{"event", "close-grace"}});
        } else if (verb == QLatin1String("live"))
            live();
        else if (verb == QLatin1String("resident"))
            meshNodeEvent({{"event", "resident"}, {"bytes", double(resident())}});
        else if (verb == QLatin1String("budgets")) {
            if (WebSocketPeer *peer = this->peer()) {
                peer->setWorkBudget(line.section(QLatin1Char(' '), 1, 1).toULongLong());
                peer->setHeldBytesBudget(line.section(QLatin1Char(' '), 2, 2).toULongLong());
            }
            meshNodeEvent({{"event", "budgets"}});
        } else if (verb == QLatin1String("slow-store"))
            slowStore(line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2, 2).toInt());
        else if (verb == QLatin1String("work"))
            meshNodeEvent({{"event", "work"},
                           {"bytes", double(peer() ? peer()->workBytes() : 0)},
                           {"peak", double(peer() ? peer()->peakWorkBytes() : 0)}});
        else if (verb == QLatin1String("held"))
            meshNodeEvent({{"event", "held"},
                           {"bytes", double(peer() ? peer()->heldBytes() : 0)},
                           {"closing", peer() ? peer()->closingLinks() : 0}});
        else if (verb == QLatin1String("links"))
            links();
        else if (verb == QLatin1String("count"))
            count(line.section(QLatin1Char(' '), 1, 1));
        else if (verb == QLatin1String("stalls")) {
            meshNodeEvent({{"event", "stalls"}, {"work_ms", m_longestWork}, {"stop_ms", m_longestStop}});
            m_longestWork = 0;
            m_longestStop = 0;
        }
        else if (verb == QLatin1String("gui-heap")) {
            if (line.section(QLatin1Char(' '), 1, 1) == QLatin1String("start"))
                m_heap.start();
            // Read before the probe, which allocates on this thread too.
            QJsonObject heap{{"event", "gui-heap"},
                             {"largest_fresh", double(m_heap.largestFreshBlock())},
                             {"largest_released", double(m_heap.largestReleased())},
                             {"blocks", double(m_heap.allocations())},
                             {"allocated", double(m_heap.allocatedBytes())}};
            heap.insert("active", AllocationMeter::active());
            meshNodeEvent(heap);
        }
        else if (verb == QLatin1String("take-in"))
            takeIn(quint16(line.section(QLatin1Char(' '), 1, 1).toUInt()), line.section(QLatin1Char(' '), 2));
        else if (verb == QLatin1String("quit")) {
            m_core->prepareQuit();
            QCoreApplication::quit();
        }
    }

private:
    WebSocketPeer *peer() const { return qobject_cast<WebSocketPeer *>(m_sync->backend()); }

    void printPeers()
    {
        QJsonArray peers;
        for (const LocalDevice &device : m_sync->deviceModel()->devices()) {
            if (!device.online)
                continue;
            peers.append(QJsonObject{{"id", device.real_terminal_user_id},
                                     {"uuid", device.uuid},
                                     {"master", device.is_master}});
        }
        meshNodeEvent({{"event", "peers"}, {"peers", peers}});
    }

    void journal(const QString &table, const QString &json)
    {
        const QJsonObject body = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString uuid = body.value(QLatin1String("uuid")).toString();
        TablesUpdater().updateTable(table, QJsonArray{body});
        const MeshNodeRow journalled{uuid, table, body};
        m_core->env()->syncModel->insert(journalled).waitForFinished();
        meshNodeEvent({{"event", "journaled"}, {"table", table}, {"uuid", uuid}});
    }

    void row(const QString &table, const QString &uuid)
    {
        QJsonValue found = QJsonValue::Null;
        if (meshNodeTableName(table)) {
            QSqlQuery query(DbConnectionRegistry::instance()->database());
            query.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = :uuid").arg(table));
            query.bindValue(QStringLiteral(":uuid"), uuid);
            if (query.exec() && query.next()) {
                QJsonObject object;
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    object.insert(record.fieldName(i), meshNodeValue(record.value(i)));
                found = object;
            }
        }
        meshNodeEvent({{"event", "row"}, {"table", table}, {"uuid", uuid}, {"row", found}});
    }

    void journalOf(const QString &entityUuid)
    {
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        query.prepare(QStringLiteral("SELECT name, is_sync FROM sync WHERE entity_uuid = :entity"));
        query.bindValue(QStringLiteral(":entity"), entityUuid);
        QJsonArray rows;
        if (query.exec()) {
            while (query.next())
                rows.append(QJsonObject{{"name", query.value(0).toString()}, {"is_sync", query.value(1).toInt()}});
        }
        meshNodeEvent({{"event", "journal"}, {"entity_uuid", entityUuid}, {"rows", rows}});
    }

    // A trigger on the journal, seen by every connection to the database.
    void journalFails(bool fails)
    {
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        const bool done = query.exec(
            fails ? QStringLiteral("CREATE TRIGGER IF NOT EXISTS mesh_node_journal_fails BEFORE INSERT ON sync "
                                   "BEGIN SELECT RAISE(ABORT, 'journal refused'); END")
                  : QStringLiteral("DROP TRIGGER IF EXISTS mesh_node_journal_fails"));
        meshNodeEvent({{"event", "journal-fails"}, {"fails", fails}, {"done", done}});
    }

    void holdWrites(int ms)
    {
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        bool done = query.exec(QStringLiteral("DROP TRIGGER IF EXISTS mesh_node_hold_writes"));
        if (ms > 0) {
            done = done
                && query.exec(QStringLiteral("CREATE TRIGGER mesh_node_hold_writes BEFORE INSERT ON `order` "
                                             "WHEN NEW.comment = 'hold' BEGIN SELECT mesh_node_hold(%1); END")
                                  .arg(ms));
        }
        meshNodeEvent({{"event", "hold-writes"}, {"ms", ms}, {"done", done}});
    }

    // Orders as a point keeps them, every column filled as a cash desk does.
    void orders(int count)
    {
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        query.prepare(QStringLiteral(
            "INSERT INTO `order` (id, uuid, shift_uuid, table_uuid, number, status, source, source_type, "
            "is_closed, is_shipped, is_printed_predcheck, is_delivery, is_paid, comment, number_guests, "
            "discount_base_percent, discount_base_sum, created_by, created_at, updated_at) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :count) "
            "SELECT i, printf('%08x-5d1e-4c0a-9f3b-%012x', i, i * 7919), 'b6f1c2d4-8a3e-4f5b-9c7d-1e2f3a4b5c6d', "
            "printf('7a8b9c0d-1e2f-4a5b-8c6d-%012x', i % 40), CAST(i AS TEXT), 'cooking', 'local', 'self', "
            "0, 0, 1, 0, 1, 'без лука, соус отдельно', 1 + i % 6, 0, 0, 4, 1700000000 + i, 1700000000 + i "
            "FROM n"));
        query.bindValue(QStringLiteral(":count"), count);
        const bool done = query.exec();
        meshNodeEvent({{"event", "orders"}, {"count", count}, {"done", done}});
    }

    // What the process holds in use: the worker threads' arenas keep the
    // pages of freed small blocks (parsed rows, say) until trimmed.
    void live()
    {
        malloc_trim(0);
        meshNodeEvent({{"event", "live"}, {"bytes", double(resident())}});
    }

    static qint64 resident()
    {
        qint64 bytes = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    bytes = line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
            }
        }
        return bytes;
    }

    // A trigger on the table, seen by every connection to the database.
    void slowStore(const QString &table, int rows)
    {
        QSqlQuery query(DbConnectionRegistry::instance()->database());
        const bool done = meshNodeTableName(table)
            && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mesh_node_slow (v TEXT)"))
            && query.exec(QStringLiteral("INSERT INTO mesh_node_slow (v) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                         "SELECT i + 1 FROM n WHERE i < %1) SELECT hex(randomblob(16)) FROM n")
                              .arg(rows))
            && query.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS mesh_node_slow_%1 BEFORE INSERT ON `%1` "
                                         "BEGIN SELECT max(v) FROM mesh_node_slow; END")
                              .arg(table));
        meshNodeEvent({{"event", "slow-store"}, {"done", done}});
    }

    void silence(int silentMs, int pingMs)
    {
        if (WebSocketPeer *peer = this->peer()) {
            peer->setClientSilence(silentMs);
            peer->setPingInterval(pingMs);
        }
        meshNodeEvent({{"event", "silence"}, {"ms", silentMs}});
    }

    // Qt's intake of a large message allocates hundreds of MiB on the GUI
    // thread, more or less by a hundred from one run to the next: handed
    // over taken in already, what that thread allocates is the mesh's own
    // work on it.
    void takeIn(quint16 remotePort, const QString &path)
    {
        QWebSocket *link = nullptr;
        if (WebSocketPeer *peer = this->peer()) {
            for (QWebSocket *socket : peer->findChildren<QWebSocket *>()) {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->peerPort() == remotePort)
                    link = socket;
            }
        }
        QFile file(path);
        const QString text = link && file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        meshNodeEvent({{"event", "take-in"}, {"linked", !text.isEmpty()}});
        if (text.isEmpty())
            return;
        m_heap.start();
        emit link->textMessageReceived(text);
    }

    void links()
    {
        QJsonArray links;
        if (WebSocketPeer *peer = this->peer()) {
            for (const QString &id : peer->peerIds())
                links.append(QJsonObject{{"uuid", id}, {"outgoing", peer->isOutgoing(id)}});
        }
        meshNodeEvent({{"event", "links"}, {"links", links}});
    }

    void count(const QString &table)
    {
        qint64 rows = -1;
        if (meshNodeTableName(table)) {
            QSqlQuery query(DbConnectionRegistry::instance()->database());
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) && query.next())
                rows = query.value(0).toLongLong();
        }
        meshNodeEvent({{"event", "count"}, {"table", table}, {"rows", rows}});
    }

    MeshNodeCore *m_core;
    LocalSyncDBService *m_sync;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestWork = 0;
    qint64 m_longestStop = 0;
    AllocationMeter m_heap; // of the GUI thread
};
}

int main(int argc, char **argv)
{
    keepTestsOnLoopback();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(meshNodeHoldFunction));
    QStandardPaths::setTestModeEnabled(true);
    MemoryTuning::returnLargeBlocks(); // as the display does
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("mesh-node"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));

    const QStringList args = app.arguments();
    const int userId = meshNodeOption(args, QStringLiteral("--terminal-user-id")).toInt();
    const QString point = meshNodeOption(args, QStringLiteral("--point"));

    MeshNodeCore core;
    const QJsonObject terminal{{"user_id", userId},
                               {"point_uuid", point},
                               {"name", QStringLiteral("Node %1").arg(userId)}};
    ENVRepo::insertENV(QStringLiteral("terminal"),
                       QString::fromUtf8(QJsonDocument(terminal).toJson(QJsonDocument::Compact)));
    ENVRepo::insertENV(QStringLiteral("waiter-config"), QStringLiteral("{\"port\":0}"));
    core.services().envService->run();

    MeshNode node(&core);
    node.start();

    // Commands arrive on a reader thread and are handled on this one.
    std::thread reader([&node] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(&node, [&node, command] { node.command(command); },
                                      Qt::QueuedConnection);
        }
    });
    reader.detach();
    return app.exec();
}
