#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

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
};
