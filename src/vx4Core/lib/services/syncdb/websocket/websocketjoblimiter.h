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
// served one at a time. Lives on the thread of the sockets, the GUI thread.
class WebSocketJobLimiter : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxJobs = 4;
    static constexpr int MaxInitDb = 1;

    explicit WebSocketJobLimiter(QObject *parent = nullptr);

    // False when one more request `cmd` of `connection` would pass its
    // bound. A request that starts no work always has room.
    bool hasRoom(const QObject *connection, const QString &cmd) const;
    // Counts `work` against the connection until it finishes.
    void track(const QObject *connection, const QString &cmd, const QFuture<void> &work);
    // True for the first refusal since the connection last had nothing in
    // work: a flood is logged once, not once per request.
    bool firstRefusal(const QObject *connection);
    // Runs the sync job that `start` starts once the connection's earlier
    // syncs have ended, and counts it from now until it ends (unless the
    // caller counts it as part of a larger job): one writer
    // per connection, so its batches land in the order they came and never
    // wait on each other's locks.
    QFuture<void> runInTurn(const QObject *connection, std::function<QFuture<void>()> start, bool counted = true);

private:
    struct InFlight
    {
        int jobs = 0;
        int initDb = 0;
    };
    // The counter of `cmd`, or null for a request that starts no work.
    static int *counterOf(InFlight &inFlight, const QString &cmd);

    // By connection; an entry goes when its last work ends. A connection
    // that closes keeps its entry until then, so a new connection at the
    // same address may briefly share the count: that only errs on the safe side.
    QHash<const QObject *, InFlight> m_inFlight;
    QSet<const QObject *> m_refused; // refused since they last had nothing in work
    // The last sync of each connection in turn, and how many wait or run.
    struct Turns
    {
        QFuture<void> last;
        int pending = 0;
    };
    QHash<const QObject *, Turns> m_turns;
};
