#pragma once

#include "appcore/configs/adaptivebatch.h"
#include "appcore/configs/syncconfig.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/shared/tablesupdater.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <limits>

class AppException;
class SyncModel;
class VXAPI;

// Keeps the point database in step with the server over HTTP. Every cycle
// runs two jobs on the pool: the exchange, which uploads a batch of the `sync`
// journal and applies the tables the server changed since the last exchange,
// and the push, which replays the `http_sync` journal against the REST API.
// The next cycle starts a period after the exchange ended. Holds the
// first-synchronisation state the loading page waits for.
class BackSyncDBService : public ISyncDBService
{
    Q_OBJECT
    Q_PROPERTY(bool waitingFirstSync READ waitingFirstSync NOTIFY waitingFirstSyncChanged)
public:
    BackSyncDBService(VXAPI *api, AppEnv *env, QObject *parent = nullptr);
    ~BackSyncDBService() override;

    bool isConnect() const override;
    // One REST request: {"<kind>": {"type_operation": "post|patch|delete",
    // "uuid": ..., body...}}; an empty object when nothing was sent.
    QFuture<QJsonObject> httpRequestFuture(const QJsonObject &request) override;

    // Exchange and push one after the other while the GUI keeps running;
    // returns a finished future once both ended.
    QFuture<void> syncAndWait();
    // The exchange and the push, those already running too, end by
    // `deadline` (the quit's time for the server): no request goes out after
    // it. The exchange's request, not answered by then, is no longer waited
    // for, and an answer's tables not yet written are left; the push's
    // request on the wire is waited for up to its own time limit (the
    // server may have taken it, and takes it as a new document each time it
    // comes) and marked when answered. A request whose token is renewed
    // first does not start once the renewal ends after `deadline` (the API
    // client is given it too). What they did not send stays unsent in
    // the journals, unchanged, for a later exchange. QDeadlineTimer::Forever
    // lifts it.
    void giveUpAt(QDeadlineTimer deadline);
    // Journals rows that a peer sent, for the next exchange to upload.
    void insertBackSync(const QJsonObject &changes);
    // The same on the calling (pool) thread: returns once the rows are in
    // the journal and throws an AppException when they could not be stored.
    void journalBackSync(const QJsonObject &changes);

    bool waitingFirstSync() const { return m_waitingFirstSync; }

    // The device clock the server's time is compared with.
    void setClock(std::function<QDateTime()> now);

    // Names of the exchange's tables, in the order they are asked for.
    QStringList syncTableNames() const { return m_syncTables.keys(); }

Q_SIGNALS:
    void syncError(QString error);
    void timeout(int sec);
    void httpSyncFinished();
    void waitingFirstSyncChanged();

public Q_SLOTS:
    void update();
    void run() override;
    void stop() override;
    void forceSync() override;

private:
    QFuture<void> terminalSync(bool withJournal);
    QFuture<void> httpSync(bool withJournal);
    void exchange(bool withJournal);
    void replayRequests(bool withJournal);
    void reportSyncError(const AppException &e);
    // `logged`: with its line (a failure said once elsewhere goes without).
    void reportPushError(const AppException &e, bool logged = true);
    // Marks `http_sync` rows delivered, in turn with the received batches:
    // one of those may hold the database longer than the busy timeout, and a
    // request the server took must not go out again for a failed mark.
    void markDelivered(const QList<QString> &uuids);
    bool givenUp() const;
    // The answer of a request to the server, or TextException once the
    // give-up time passed first.
    QJsonObject awaitAnswer(const QFuture<QJsonObject> &answer) const;
    void updateTable(const QString &table, const QJsonArray &rows);
    bool releaseFirstSync();
    void checkClock(qint64 serverTime);
    SyncModel *journal() const;
    // Waits for `job` with the GUI thread's event loop running.
    static void waitProcessingEvents(const QFuture<void> &job, QEventLoop::ProcessEventsFlags flags);

    VXAPI *m_api; // not owned
    bool m_withJournal = true;
    QTimer m_timer;
    std::atomic<bool> m_waitingFirstSync{true};
    std::atomic<bool> m_reportEachError{true};
    bool m_stopped = false;  // no cycle re-arms the timer after stop()
    bool m_stopping = false; // stop() is waiting for the jobs
    // When the jobs give up, as QDeadlineTimer::deadline() gives it; read by
    // the jobs at every wait, so a running one learns of a later call.
    std::atomic<qint64> m_giveUpAt{std::numeric_limits<qint64>::max()};
    QFuture<void> m_pull;
    QFuture<void> m_push;
    std::atomic<int> m_pullFailures{0};
    std::atomic<int> m_pushFailures{0};
    AdaptiveBatch m_journalBatch; // touched only by the running exchange
    // `http_sync` rows the server took whose mark failed; touched only by the
    // running push. Kept in a file beside the database as well, so that the
    // next start marks them before it sends anything.
    QList<QString> m_deliveredUnmarked;
    bool m_deliveredUnreadable = false; // that file could not be read, and it was said
    QStringList m_backSyncTables;
    QMap<QString, QString> m_syncTables;
    QMap<QString, QString> m_httpEndpoints;
    TablesUpdater m_tables;
    std::function<QDateTime()> m_now;
};
