#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

// How many requests of each connection are being worked on. Every received
// "sync" starts an updater job and every "runFlow" a flow on the shared
// thread pool, and an "initDB" reads whole tables there; a request waiting
// in the pool is counted nowhere else, so without a bound one connection
// could fill the pool and the memory and starve the queue's own refresh.
// Syncs and flows share one bound; initDB answers, large as they are, are
// served one at a time. Syncs a terminal that is not the master passes on
// to its master have a bound of their own (see MaxPassedOn). Lives on the
// thread of the sockets, the GUI thread.
class WebSocketJobLimiter : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxJobs = 4;
    static constexpr int MaxInitDb = 1;
    // Syncs of one connection passed on to the master and not ended yet
    // (the sender not answered, or the rows not shown here). Their answers
    // may wait unread behind what the master streams while this terminal
    // holds that link back, and the wait's clock stops meanwhile, so they
    // hold none of the slots above and this is what bounds them, and the
    // memory and work each holds here. A handheld sends a sync at most once
    // per its 1.5 s debounce, usually once every few seconds: 128 is over
    // three minutes of its fastest pace and the four minutes a one-row sync
    // may wait for the master at one every two seconds, well above a hold,
    // and still a small fraction of the work account in tiny syncs.
    static constexpr int MaxPassedOn = 128;
    // Syncs of one device that a terminal's link carries (the terminal
    // passes them on for its handhelds, each naming its device), not ended
    // yet. That terminal admitted them under MaxPassedOn for the device;
    // the same bound here refuses none of those while there is room in the
    // account, which bounds the link as a whole. Each device's are stored
    // one at a time in a turn of its own, as a handheld's on this terminal
    // are, so a handheld behind that terminal waits for the writer no
    // longer than one attached here.
    static constexpr int MaxDeviceSyncs = MaxPassedOn;
    // Sync jobs that run at once, of one connection and of all together.
    // Every job running holds a pool thread, or gives it up while it waits
    // for the writer and has the pool start another (see
    // ReceivedWriteTurn); a terminal's link may name any number of devices,
    // each with a turn of its own. The jobs whose turn came wait past these
    // for their connection's next place, the connections taking the free
    // places in turn, so that a handheld's sync beside a flood of another
    // link's waits for a place, not for the flood.
    static constexpr int MaxRunningPerConnection = MaxJobs;
    static constexpr int MaxRunning = 2 * MaxJobs;

    explicit WebSocketJobLimiter(QObject *parent = nullptr);

    // False when one more request `cmd` of `connection` would pass its
    // bound. A request that starts no work always has room.
    bool hasRoom(const QObject *connection, const QString &cmd) const;
    // Counts `work` against the connection until it finishes.
    void track(const QObject *connection, const QString &cmd, const QFuture<void> &work);
    // The same for a request of `device` on a terminal's link (see
    // MaxDeviceSyncs); a null `device` is the connection's own.
    bool hasRoomFor(const QObject *connection, const QString &device, const QString &cmd) const;
    void trackFor(const QObject *connection, const QString &device, const QString &cmd, const QFuture<void> &work);
    // The same for a sync passed on to the master (see MaxPassedOn).
    bool hasRoomToPassOn(const QObject *connection) const;
    void trackPassedOn(const QObject *connection, const QFuture<void> &passedOn);
    // True for the first refusal since the connection last had nothing in
    // work: a flood is logged once, not once per request.
    bool firstRefusal(const QObject *connection);
    // Runs the sync job that `start` starts once the earlier syncs of the
    // connection's `device` (null: the connection's own) have ended, and
    // counts it from now until it ends (unless the caller counts it as part
    // of a larger job): one writer per device, so its batches land in the
    // order they came and never wait on each other's locks. `start` runs
    // later, maybe after the connection is gone: it must hold no pointer to
    // it, only a guard. It starts only once its connection and the whole
    // have a place for it (see MaxRunning).
    QFuture<void> runInTurn(const QObject *connection, const QString &device, std::function<QFuture<void>()> start,
                            bool counted = true);

private:
    struct InFlight
    {
        int jobs = 0;
        int initDb = 0;
        int passedOn = 0;
    };
    // The counter of `cmd`, or null for a request that starts no work.
    static int *counterOf(InFlight &inFlight, const QString &cmd);
    // Counts `work` in the connection's `counter` until it finishes.
    void count(quint64 connection, int InFlight::*counter, const QFuture<void> &work);
    // Runs `run` once `connection` and the whole have a place (see
    // MaxRunning); `ran` gives the place back.
    void whenPlaced(quint64 connection, std::function<void()> run);
    void ran(quint64 connection);
    void startPlaced();

    // Everything here is keyed by the connection's number (see
    // WebSocketConnectionId), never its address: work ends after its
    // connection is released, and a later connection may get that address.
    // By connection; an entry goes when its last work ends.
    QHash<quint64, InFlight> m_inFlight;
    QSet<quint64> m_refused; // refused since they last had nothing in work
    // A device on a connection; a null device is the connection's own.
    using DeviceKey = QPair<quint64, QString>;
    // Syncs in work by device on a terminal's link; an entry goes when its
    // last one ends.
    QHash<DeviceKey, int> m_deviceSyncs;
    // The last sync of each device in turn, and how many wait or run.
    struct Turns
    {
        QFuture<void> last;
        int pending = 0;
    };
    QHash<DeviceKey, Turns> m_turns;
    // Jobs whose turn came, by connection in the order they did, and the
    // connections that have one, in the order they take the free places.
    QHash<quint64, QList<std::function<void()>>> m_placeWaiting;
    QList<quint64> m_placeOrder;
    QHash<quint64, int> m_running; // by connection
    int m_runningAll = 0;
};
