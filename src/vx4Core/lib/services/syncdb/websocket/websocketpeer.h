#pragma once

#include "entities/sync.h"
#include "models/localdevice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/websocket/websocketaccount.h"
#include "services/syncdb/websocket/websocketbudget.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "services/syncdb/websocket/websocketinbox.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "services/syncdb/websocket/websocketjoblimiter.h"
#include "services/syncdb/websocket/websocketlinkcloser.h"
#include "services/syncdb/websocket/websocketmasterbacklog.h"
#include "services/syncdb/websocket/websocketmessages.h"
#include "services/syncdb/websocket/websocketoutbox.h"
#include "services/syncdb/websocket/websocketseensyncs.h"
#include "services/syncdb/websocket/websocketsilencewatch.h"
#include "services/syncdb/websocket/websocketsizerefusals.h"
#include "services/syncdb/websocket/websocketsyncrelay.h"
#include "services/syncdb/websocket/websocketunansweredsyncs.h"
#include "shared/memorytuning.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTimer>
#include <memory>

class LogicService;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class WebSocketBeacon;

// A ping this terminal sent a peer.
struct SentPing
{
    QByteArray payload; // random: the pong that answers it carries it back
    qint64 sentAt = 0;  // WebSocketPeer's clock
    quint64 queuedBefore = 0; // WebSocketBudget::queuedEver when it was sent
};

// One registered peer terminal as this terminal sees it.
struct PeerInfo
{
    QWebSocket *socket = nullptr;
    int terminalUserId = -1; // what the election compares
    int missedPings = 0;     // ping ticks since the last pong
    LocalDevice device;      // what the rest of the system is told
    quint16 wsPort = 0;      // the port of the peer's own server; 0 unknown
    bool outgoing = false;   // this terminal opened the connection
    // The remote end at registration: a socket forgets it once disconnected.
    QString host;
    quint16 remotePort = 0;
    qint64 heardAt = -1; // when bytes last came from it, at the last ping tick
    // The pings it has not answered yet, oldest first. A pong answers the
    // one whose payload it carries and every older one (a peer may answer
    // only the last of several pings it read at once); any other answers
    // nothing. The oldest stays while it is unanswered: its missing pong is
    // what the peer's patience is measured from.
    QList<SentPing> unansweredPings;
    // When the ping its last pong answered was sent (WebSocketPeer's
    // clock): it read what we sent it before that. -1: it answered none on
    // this link.
    qint64 readUpTo = -1;
    // The bytes queued to it before that ping (WebSocketBudget::queuedEver),
    // and when that pong came: what was queued after the mark and before
    // the oldest unanswered ping may still wait unread there. Until its
    // first pong, what was queued at its registration and when that was,
    // the mark moved on by its answers to our syncs: nothing else tells how
    // far it read.
    quint64 readMark = 0;
    qint64 pongAt = 0;
    // What its transport had handed to the network then
    // (WebSocketBudget::takenEver).
    quint64 takenAtPong = 0;
    // What its transport had handed to the network at the last ping tick
    // (WebSocketBudget::takenEver): whether it took any of our bytes since.
    quint64 takenAtTick = 0;
    // A terminal that may hold its link back while it stores what came on
    // it, answering each sync on the link once stored (see
    // WebSocketPeer::HeldLinkMs): it says so in its handshake, or, not
    // saying so, it answered a sync relayed to it on this link. One that
    // answers relayed syncs to their first senders only (and the master's
    // own on the link, as any terminal does) is none: it gets no time for
    // storing.
    bool holdsLinkWhileStoring = false;
};

// A lost connection to be opened again.
struct ReconnectTarget
{
    QString host;
    quint16 port = 0;
    int attempts = 0;
};

// The terminals of one point in a mesh of WebSocket links: each runs a peer
// server found through the discovery beacon, keeps one connection per pair,
// works out the master from the terminal user ids (the smallest id of 0 or
// more), routes the request/response messages, pings and reconnects its
// peers and sends its journalled changes to the others. Waiter handhelds
// attach as clients. Lives on the GUI thread.
class WebSocketPeer : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int PingMs = 15000;
    static constexpr int ReconnectMs = 5000;
    static constexpr int DebounceMs = 1500;
    static constexpr int HandshakeTimeoutMs = 10000;
    static constexpr int MaxReconnectAttempts = 12;
    static constexpr int MaxMissedPings = 3;
    static constexpr int BacklogRows = 500;
    static constexpr int PortAttempts = 10;
    // The most a message or frame may hold: the inflate cap of the waiter
    // client once the other end has said who it is, far less before.
    static constexpr quint64 MaxMessageBytes = WebSocketClient::MaxInflatedBytes;
    static constexpr quint64 MaxHandshakeBytes = 1024 * 1024;
    // Limits over all connections together, so that the per-message limit
    // cannot be multiplied by opening more of them: connections waiting for
    // their handshake (either way), registered peers and handhelds, and the
    // bytes that arrived and are not handled yet (see WebSocketBudget:
    // past it, connections are paused in turn, not closed).
    static constexpr int MaxPendingHandshakes = 16;
    static constexpr int MaxRegistered = 64;
    static constexpr quint64 MaxHeldBytes = 256 * 1024 * 1024;
    // What one connection may have queued to send and not yet taken by the
    // network (counted in the budget above too): the largest message and a
    // margin for the small ones around it. A reader over it is closed.
    static constexpr quint64 MaxUnsentBytes = MaxMessageBytes + 4 * 1024 * 1024;
    // What admitted requests may cost together until their jobs end (see
    // WebSocketAccount): one sync of the largest size packed with the
    // smallest rows, parsed and grouped for storing, fits; beside it, only
    // small ones. An initDB answer takes its text's size, step by step as
    // it is written.
    static constexpr quint64 MaxWorkBytes = 768ull * 1024 * 1024;
    // What one connection's messages may hold waiting to be read; past it,
    // the connection is read no further until they are.
    static constexpr quint64 MaxWaitingBytes = WebSocketJobLimiter::MaxJobs * MaxMessageBytes;
    // Work from which the freed heap is handed back once it ends.
    static constexpr quint64 LargeWorkBytes = MemoryTuning::LargeBuildBytes;
    // After a failed accept (too many open files, say) the server waits this
    // long and accepts again.
    static constexpr int AcceptRetryMs = 1000;
    // A terminal holding its link back while it stores what came on it
    // reads our pings only once it has read what we sent before them. Its
    // missing pongs are forgiven while its own frames keep arriving and a
    // sync we sent it before the oldest ping it has not answered waits for
    // its answer (it answers once it stored it, see
    // WebSocketUnansweredSyncs, and PeerInfo::holdsLinkWhileStoring for who
    // is taken for such a terminal), as long as it answered one, or was sent
    // the first, within what a master may take to answer a sync of the
    // oldest one's size (see WebSocketSyncRelay::answerBoundMs, with these
    // two figures): storing is what a held link waits for. A terminal that
    // answered a ping and is still reading what we queued between it and
    // the oldest unanswered one is given these figures for those bytes,
    // from its last pong. One that never answered a ping, reading what we
    // queued between its registration and its first ping (an answer it
    // asked for at once, say), is given the figure per MiB for those bytes
    // alone, from its registration. Nothing queued after that ping stands
    // between it and the ping, so nothing queued later lengthens its
    // patience. Reading time goes on only while the network takes our
    // bytes from its link, or nothing of ours waits here for it to take (a
    // peer that reads nothing stops taking them once the buffers between us
    // are full), and only while it keeps the pace these figures ask: the
    // time since that pong, or its registration, is within what the bytes
    // taken since would give it, the base included (one reading slower
    // would not be through in its time anyway, and would hold what it
    // asked for meanwhile). A peer with nothing of ours in front of the
    // ping misses its pongs on the third tick.
    static constexpr int HeldLinkMs = WebSocketSyncRelay::AnswerTimeoutMs;
    static constexpr int HeldLinkMsPerMiB = WebSocketSyncRelay::AnswerMsPerMiB;
    // Pings kept waiting for their pong; past it the second oldest is given
    // up (the oldest is what the patience is measured from).
    static constexpr int MaxUnansweredPings = 16;

    WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // True while a peer or a client is registered.
    bool isConnect() const override;

    // Where the peer server listens: every IPv4 address, or the address in
    // VX4_PEER_BIND (tests and the demonstration keep to 127.0.0.1). The
    // switch keeps a machine off the network, so a value that is not an
    // address written in full (a dotted quad or IPv6, see writtenAddress)
    // means 127.0.0.1.
    static QHostAddress listenAddress();
    // Incoming messages and frames of `socket` may hold at most `bytes`.
    static void limitIncoming(QWebSocket *socket, quint64 bytes);

    // How this terminal, while master, journals the rows it receives for
    // the server; see WebSocketIOHandler::setBackSyncJournal.
    void setBackSyncJournal(EntitiesUpdater::Journal journal);

    // Tests shorten the timers; the defaults are the ones above.
    void setPingInterval(int ms) { m_pingTimer.setInterval(ms); }
    // How long a held link is forgiven its missing pongs; see HeldLinkMs.
    void setHeldLinkPatience(int ms, int msPerMiB = HeldLinkMsPerMiB)
    {
        m_heldLinkMs = ms;
        m_heldLinkMsPerMiB = msPerMiB;
    }
    void setReconnectInterval(int ms) { m_reconnectTimer.setInterval(ms); }
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    void setHandshakeTimeout(int ms) { m_handshakeTimeoutMs = ms; }
    // The pause after a failed accept; AcceptRetryMs by default.
    void setAcceptRetry(int ms) { m_acceptRetryMs = ms; }
    void setHeldBytesBudget(quint64 bytes) { m_budget.setLimit(bytes); }
    // How long a connection whose message may arrive, while others wait
    // paused, may send nothing before it is aborted;
    // WebSocketBudget::StallMs by default.
    void setStallTime(int ms) { m_budget.setStallMs(ms); }
    // The wait for the master's answer to a passed-on sync: `ms`, and
    // `msPerMiB` more per MiB of the sync and of what the master may store
    // before it (see WebSocketSyncRelay).
    void setPassOnTimeout(int ms, int msPerMiB = WebSocketSyncRelay::AnswerMsPerMiB)
    {
        m_syncRelay.setAnswerTimeout(ms, msPerMiB);
    }
    void setUnsentCap(quint64 bytes) { m_budget.setUnsentCap(bytes); }
    void setWorkBudget(quint64 bytes)
    {
        m_account->setLimit(bytes);
        recalculateMaster(); // the master link's read-ahead follows the account
    }
    // How often a reader over its unsent cap is looked at again.
    void setDrainCheck(int ms) { m_budget.setDrainCheck(ms); }
    // How long a handheld may stay silent before it is closed (checked at
    // every ping tick); WebSocketSilenceWatch::SilentMs by default.
    void setClientSilence(int ms) { m_silence.setSilentMs(ms); }
    // How long a closed link may take to finish closing before it is
    // aborted; WebSocketLinkCloser::CloseGraceMs by default.
    void setCloseGrace(int ms) { m_closer.setGraceMs(ms); }
    // How long received batches may still be written after stop(), the
    // destruction included; EntitiesUpdater::StopDeadlineMs by default.
    void setStopDeadline(int ms) { m_stopDeadlineMs = ms; }
    // How long the id of an ended sync is remembered against repeats;
    // WebSocketSeenSyncs::KeptMs by default.
    void setRepeatMemory(qint64 ms) { m_seenSyncs.setKeptMs(ms); }
    // Moves the clock the liveness figures are read against on by `ms`, so
    // that a test need not wait them out.
    void advanceClock(qint64 ms) { m_clockAdvancedMs += ms; }

    // The peer server's real port once listening (0 before).
    quint16 serverPort() const { return m_wsPort; }
    // The address listened on; null before.
    QHostAddress serverAddress() const;
    QString localId() const { return m_localId; }
    bool isMasterTerminal() const { return m_isMaster; }
    QStringList peerIds() const { return m_peers.keys(); }
    QStringList clientIds() const { return m_clients.keys(); }
    bool isOutgoing(const QString &peerId) const { return m_peers.value(peerId).outgoing; }
    QStringList reconnectKeys() const { return m_reconnectTargets.keys(); }
    bool isListening() const { return m_server != nullptr; }
    bool hasBeacon() const { return m_beacon != nullptr; }
    bool isPinging() const { return m_pingTimer.isActive(); }
    bool isReconnecting() const { return m_reconnectTimer.isActive(); }
    QStringList awaitedRequestIds() const { return m_pendingSyncRequests.keys(); }
    QStringList passedOnRequestIds() const { return m_syncRelay.awaitedIds(); }
    // Syncs sent the peer `id` that wait for its answer on its link.
    int unansweredSyncs(const QString &id) const { return m_unanswered.waiting(id); }
    // What the connections hold between arriving and being handled.
    quint64 heldBytes() const { return m_budget.held(); }
    // Links closed and not released yet (see WebSocketLinkCloser).
    int closingLinks() const { return m_closer.closing(); }
    // What the requests admitted and not yet ended cost.
    quint64 workBytes() const { return m_account->held(); }
    // The most that ever was.
    quint64 peakWorkBytes() const { return m_account->peak(); }

Q_SIGNALS:
    // Declared for the creator; never emitted.
    void connectionError(QString title, QString message);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void forceSync() override;
    // Adds journal rows to the next batch, sent after a quiet interval.
    void publish(QList<Sync> syncs);
    void debouncePublish();
    // Every response the handler processes: marks the rows of an awaited
    // sync request sent.
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    void onPeerDiscovered(QString host, ushort wsPort);
    void onTcpConnection();
    // The socket slots below take their socket from the signal's sender;
    // the sockets of this object are connected to the private operations
    // that take it as an argument instead (see connectToPeer).
    void onNewConnection();
    void onHandshakeReceived(QString message);
    void onOutgoingConnected();
    void onOutgoingHandshakeReceived(QString message);
    void onOutgoingError(QAbstractSocket::SocketError err);
    void onIncomingMessage(QString message);
    void onPeerDisconnected();
    void onClientDisconnected();
    void pingAllPeers();
    void tryReconnect();

private:
    // The rows of a sync request whose "ok" marks them sent, and the
    // terminal whose "ok" counts.
    struct AwaitedAck
    {
        QStringList uuids;
        QString to;
    };
    void connectToPeer(const QString &host, quint16 port);
    void outgoingConnected(QWebSocket *socket);
    void outgoingError(QWebSocket *socket, QAbstractSocket::SocketError err);
    // A handshake on a connection this terminal accepted, or opened.
    void handshakeOn(QWebSocket *socket, const QString &message, bool outgoing);
    bool isPeerConnected(const QString &host, quint16 port) const;
    bool isConnecting(const QString &host, quint16 port) const;
    void sendHandshake(QWebSocket *socket);
    void acceptPeerHandshake(QWebSocket *socket, const QJsonObject &handshake, bool outgoing);
    void registerPeer(QWebSocket *socket, const QString &id, int terminalUserId,
                      int realTerminalUserId, const QString &terminalName, const QString &longName,
                      quint16 peerServerPort, bool outgoing, bool holdsLinkWhileStoring);
    void registerClient(QWebSocket *socket, const QString &id, const QString &terminalName,
                        const QString &longName);
    void recalculateMaster();
    void scheduleReconnect(const QString &key, const QString &host, quint16 port);
    // An answer of the handler: on `connection` when it names the one the
    // request came on, else to the connection registered under `to`.
    void sendToConnection(const QJsonObject &object, const QString &to, QObject *connection = nullptr);
    void broadcastToAll(const QJsonObject &object);
    void sendUnsyncedToPeer(const QString &id);
    QJsonObject buildSyncRequest(const QList<Sync> &rows, QStringList *uuids) const;
    void sendSyncRequest(const QJsonObject &request, const QStringList &uuids);
    // Forgets the answers awaited from that terminal: its link is gone, and
    // its rows go again with the backlog of its next registration.
    void forgetAwaitedFrom(const QString &id);

    // The end of a peer's or a never-registered link, closed by either side:
    // it leaves the tables now and is closed and released.
    void socketGone(QWebSocket *socket);
    // The same for a handheld's link.
    void clientGone(QWebSocket *socket);
    void armHandshakeTimeout(QWebSocket *socket);
    // Closes with 1000 and releases the socket once closed (aborted when
    // that takes too long); nothing of it reaches this object any more.
    void closeAndRelease(QWebSocket *socket);
    // Every received message, read far enough, in the order it came on
    // its connection.
    void onIncoming(QWebSocket *source, const WebSocketIncoming &incoming);
    void onSyncRequest(QWebSocket *source, const WebSocketIncoming &incoming);
    // A repeat of a sync whose first attempt is still in work hears how
    // that went once it ended, or "busy"; one from the master's link is
    // charged without asking (`refusable` false).
    void awaitFirst(QWebSocket *source, const WebSocketEnvelope &request, bool refusable);
    // A sync request seen before hears how the first one went.
    void answerRepeat(QWebSocket *source, const QString &from, const QString &requestId,
                      const WebSocketSeenSyncs::Outcome &outcome);
    // What waits to be read on `source` (held, and what it may cost) and
    // on all connections.
    void onWaiting(QWebSocket *source, quint64 bytes, quint64 cost, quint64 total);
    // Gives `cost` back to the account once `work`, the sync `requestId`
    // admitted, has ended, and ends its id.
    void settleWhenDone(const QFuture<void> &work, quint64 cost, const QString &requestId);
    // What the master's copies of a text of `bytes` from `source` to every
    // other connection hold: one masked copy for each link this terminal
    // opened, and the text once for all those it accepted (their queues
    // share it, see WebSocketOutbox).
    quint64 relayedBytes(const QWebSocket *source, quint64 bytes) const;
    bool isClientSocket(const QWebSocket *socket) const;
    // The registered peer whose connection this is; empty for a handheld's
    // or an unregistered one.
    QString peerIdOf(const QWebSocket *socket) const;
    // The id the connection registered under, as a peer or a handheld;
    // empty when it is not registered.
    QString registeredIdOf(const QWebSocket *socket) const;
    // An initDB or runFlow whose "from" is not the id registered on the
    // connection it came on: one line, and "error" on that connection.
    void refuseNamedSender(QWebSocket *source, const WebSocketEnvelope &request);
    // The connection of the peer this terminal takes for the master; null
    // when it sees none.
    QWebSocket *masterLink() const;
    void refuseFlow(QWebSocket *source, const QJsonObject &request);
    // A response on a registered connection: handled here when it is this
    // terminal's, forwarded when it is another terminal's.
    // `bytes` is the size of its text as it came.
    void onResponse(QWebSocket *source, const QJsonObject &response, qsizetype bytes);
    // A terminal that is not the master stores rows for the server only
    // through its master: a sync from anyone but the master goes there, and
    // its sender hears the master's answer.
    QFuture<void> passSyncToMaster(QWebSocket *source, const WebSocketIncoming &incoming);
    // Whose room a refused request found full: its own connection's, or
    // the terminal's over all connections (the sender hears which).
    enum class BusyRoom { Device, Terminal };
    // Answers "error" to a request there is no room for.
    void answerBusy(QWebSocket *source, const WebSocketEnvelope &request, BusyRoom room = BusyRoom::Device);
    // Every message this terminal sends goes through here, so that what a
    // connection has unsent is capped and counted in the budget, and goes
    // in the order sent (see WebSocketOutbox).
    void sendText(QWebSocket *socket, const QString &text);
    // The same for a text in UTF-8, counted for `causedBy` when given (the
    // sender of a message passed on): written as it is where this terminal
    // accepted the connection, masked on a worker where it opened it.
    void sendUtf8(QWebSocket *socket, const QByteArray &utf8, QWebSocket *causedBy = nullptr);
    // The connection registered under `id`: a peer first, else a handheld.
    QWebSocket *connectionNamed(const QString &id) const;
    // Where an answer goes (see sendToConnection); null when nowhere.
    QWebSocket *answerLink(const QString &to, const QObject *connection) const;
    // An answer written on a worker, sent as it is where this terminal
    // accepted the connection (see WebSocketTextFrame).
    void sendTextToConnection(const QByteArray &utf8, const QString &to, QObject *connection = nullptr);
    void onAcceptError(QAbstractSocket::SocketError error);
    // Closes the handhelds not heard from for too long.
    void closeSilentClients();
    // Pings `peer`, noting the ping's payload.
    void ping(PeerInfo &peer);
    qint64 clockMs() const { return m_clock.elapsed() + m_clockAdvancedMs; }
    // How long a peer may take to read `bytes` of ours in front of a ping:
    // the held link's figures for those bytes alone, only the figure per
    // MiB for one that never answered a ping (see HeldLinkMs). Reading
    // waits for no master's writer, so the share of what a master may
    // store ahead (see WebSocketSyncRelay::answerBoundMs) is not part of it.
    qint64 readBoundMs(quint64 bytes, bool answeredPing) const
    {
        return (answeredPing ? m_heldLinkMs : 0) + qint64(m_heldLinkMsPerMiB) * qint64(bytes >> 20);
    }
    // Sends the registered peer `id` the sync `requestId` (its text
    // `utf8`), counted for `causedBy` when given, and notes that its answer
    // is awaited; a relayed one (`keep`) goes again if the link closes
    // before that answer (see WebSocketUnansweredSyncs).
    void sendSyncTo(const QString &id, const QString &requestId, const QByteArray &utf8, bool keep,
                    QWebSocket *causedBy = nullptr);
    // The device a sync on the link of peer `peerId` (empty: not a peer's
    // link) is counted and stored for: the one it names, or an older
    // terminal's handheld named in "from"; null for the link's own.
    static QString deviceOf(const QString &peerId, bool fromMaster, const WebSocketEnvelope &envelope);
    // A pong carrying `payload` came from `peer`.
    void onPong(PeerInfo &peer, const QByteArray &payload);
    // A connection attempt that ends before it opened is tried again like a
    // failed one: `value` is its "host:port".
    void retryAttempt(const QString &value);
    void logIfTooLarge(QWebSocket *socket, const QString &who);
    // Connections of either direction still waiting for their handshake.
    int awaitingHandshake() const;
    // False, with a log line, when `id` would be one registration too many.
    bool hasRoomFor(const QString &id);

    LogicService *m_logic; // not owned; handed to the handler
    WebSocketIOHandler m_handler;
    WebSocketMessages m_messages;
    WebSocketBudget m_budget;
    WebSocketOutbox m_outbox{&m_budget};
    // Shared with the workers writing initDB answers.
    std::shared_ptr<WebSocketAccount> m_account = std::make_shared<WebSocketAccount>(MaxWorkBytes);
    WebSocketMasterBacklog m_masterBacklog{&m_budget, m_account};
    WebSocketUnansweredSyncs m_unanswered;
    WebSocketInbox m_inbox;
    WebSocketSeenSyncs m_seenSyncs;
    WebSocketSyncRelay m_syncRelay;
    WebSocketSizeRefusals m_sizeRefusals;
    WebSocketJobLimiter m_jobs;
    WebSocketSilenceWatch m_silence;
    WebSocketLinkCloser m_closer;
    QHash<QString, ReconnectTarget> m_reconnectTargets;
    QTimer m_reconnectTimer;
    QMutex m_pendingMutex; // guards m_pendingSyncs
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;
    QHash<QString, AwaitedAck> m_pendingSyncRequests;
    QWebSocketServer *m_server = nullptr; // child
    QTcpServer *m_listener = nullptr;     // child of m_server; accepts for it
    WebSocketBeacon *m_beacon = nullptr;  // child
    QHash<QString, PeerInfo> m_peers;
    QHash<QWebSocket *, QString> m_pendingSockets; // awaiting a handshake
    // Accepted connections still in the WebSocket upgrade, by "address:port".
    QHash<QString, QTcpSocket *> m_upgrading;
    QHash<QString, QWebSocket *> m_clients;
    QString m_localId;
    int m_localTerminalUserId = -1;
    bool m_isMaster = true;
    QTimer m_pingTimer;
    QElapsedTimer m_clock; // of the answers awaited from peers and of the pings
    qint64 m_clockAdvancedMs = 0;
    int m_heldLinkMs = HeldLinkMs;
    int m_heldLinkMsPerMiB = HeldLinkMsPerMiB;
    quint16 m_wsPort = 0;
    int m_handshakeTimeoutMs = HandshakeTimeoutMs;
    int m_stopDeadlineMs = EntitiesUpdater::StopDeadlineMs;
    bool m_acceptedInPass = false; // the listener's current pass accepted a connection
    int m_acceptRetryMs = AcceptRetryMs;
    // The registered peer whose answer is being handled: the connection it
    // came on tells, never its "from".
    QString m_respondingId;
    // The master this terminal lost, while it is master in its place: the
    // syncs its handhelds send meanwhile go to that one once it is back.
    QString m_lostMasterId;
};
