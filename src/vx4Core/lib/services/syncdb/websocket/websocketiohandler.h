#pragma once

#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "flows/flowresult.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/websocket/websocketaccount.h"
#include "services/syncdb/websocket/websocketenvelope.h"
#include "services/syncdb/websocket/websocketmessages.h"
#include "shared/voidfuture.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>

class AppEnv;
class LogicService;

// Serves and reads the request/response protocol of the local links for its
// owner (the peer mesh or the waiter client): the owner hands it every text
// it receives, and it answers through `sendJson`, never touching a socket.
// An owner with many connections says which one a text came on: the answers
// to an initDB or a runFlow then name that connection, so the owner sends
// them back on it, whoever the request claims to be; a sync is answered to
// its "from", which a relayed batch carries from its first sender.
// Lives on the owner's thread.
class WebSocketIOHandler : public QObject
{
    Q_OBJECT
public:
    WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // Where the answer to a request goes: the connection it came on, when
    // the owner named one, else the request's "from". The connection is
    // guarded from the moment the request was admitted, while it surely
    // lives: an answer whose connection has gone meanwhile is dropped.
    struct AnswerRoute
    {
        QPointer<QObject> connection;
        bool named = false;
        bool gone() const { return named && !connection; }
        // On `connection` (alive now), or by name when it is null.
        static AnswerRoute on(QObject *connection) { return {connection, connection != nullptr}; }
    };

    // Only the master passes the rows it receives from peers on to the
    // server push.
    void setMaster(bool isMaster);
    // How the master journals received rows for the server. With one, the
    // master answers a "sync" request "ok" only once its rows are journalled
    // (and "error" when that fails), and emits no needBackSync.
    void setBackSyncJournal(EntitiesUpdater::Journal journal);
    // Its owner stops: the received batches give up at `deadline` (see
    // EntitiesUpdater::giveUpAt); Forever when it runs again.
    void giveUpAt(QDeadlineTimer deadline) { m_updater.giveUpAt(deadline); }
    // What an initDB answer's text takes while it is written comes from
    // `account`, step by step (WebSocketInitDbText::RoomStep); one that
    // finds no room is answered by `busy`. Without one the text grows
    // unasked.
    void setAccount(std::shared_ptr<WebSocketAccount> account);
    // Whether a text of `bytes` may be queued to send now. A written
    // initDB answer that finds no room is dropped and answered by `busy`.
    // Without one every answer is sent.
    using SendRoom = std::function<bool(quint64 bytes)>;
    void setSendRoom(SendRoom room) { m_sendRoom = std::move(room); }
    // Applies the rows of a "sync" request without answering it: for a
    // request whose answer comes from elsewhere.
    QFuture<void> applySync(const QJsonObject &request);
    // The same for a sync request received as text: parsed by the job.
    QFuture<void> applySyncText(const WebSocketEnvelope &envelope, const QByteArray &utf8);
    // Serves a sync request received as text: its rows are parsed and
    // applied on the pool, and it is answered as any other, "error" when
    // the text is no JSON object after all; by `route`: on the connection
    // it came on (and not at all once that is gone, the rows stored all
    // the same), else to its "from" by name. The future finishes once it is
    // answered; syncServed tells the outcome first.
    QFuture<void> serveSync(const WebSocketEnvelope &envelope, const QByteArray &utf8, const AnswerRoute &route);
    QFuture<void> serveSync(const WebSocketEnvelope &envelope, const QByteArray &utf8);
    // Handles one message parsed already; see handleIncoming.
    VoidFuture handleObject(const QJsonObject &object);

    // handleObject for a message that came on `connection`: an initDB or
    // runFlow is answered on that connection, and not at all once the
    // connection is gone.
    VoidFuture handleObjectOn(QObject *connection, const QJsonObject &object);

    // The initDB request for the owner to send. Its answer is applied only
    // while the request is unanswered, so nobody can push tables into this
    // database unasked.
    QJsonObject initDbRequest();

Q_SIGNALS:
    void sendBroadcast(QJsonObject obj);
    // `connection`: the one the request came on (see handleOn), else null.
    void sendJson(QJsonObject obj, QString to, QObject *connection = nullptr);
    // A response already written as compact JSON in UTF-8: answers built on
    // a worker, too large to write, convert or copy on the owner's thread.
    void sendText(QByteArray utf8, QString to, QObject *connection = nullptr);
    void updateEnvEntity(QString table);
    void firstSyncFinished();
    void syncFinished();
    void tableSynced(QString table);
    void tableSyncing(QString text);
    void needBackSync(QJsonObject body);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
    void initDbRequested(QJsonObject payload);
    void initDbResponse(QJsonObject payload);
    void syncRequested(QJsonObject obj);
    void responseReceived(QString requestId, bool ok);
    void runFlow(QString flowName, QJsonObject args,
                 QSharedPointer<QPromise<FlowResult>> promis);
    void proccessFlow(QJsonObject obj);
    void flowResult(QJsonObject obj);
    // A sync request is about to be answered: how.
    void syncServed(QString requestId, bool ok, QString errorDescription, QString errorMessage);
    // A request found no room in the account: nothing was sent for it, and
    // the owner answers it busy on `connection` (see sendJson).
    void busy(QJsonObject request, QObject *connection);

public Q_SLOTS:
    // The slots taking a request get the whole request object.
    void onInitDbRequested(QJsonObject payload);
    // Gets the answer's "payload"; applies the tables of the initial load.
    void onInitDbResponse(QJsonObject payload);
    void onSyncRequested(QJsonObject payload);
    void onRunFlowRequested(QJsonObject obj);
    // Handles one received text. The future finishes when the work the
    // message started (an updater job, a flow, an initDB read) has ended and
    // its answer is sent; at once for anything else. Owners bound the work
    // of each connection with it.
    VoidFuture handleIncoming(QString message);

private:
    void respond(const QJsonObject &request, const QString &cmd, const QJsonObject &payload,
                 bool ok, const QString &errorDescription, const QString &errorMessage,
                 const AnswerRoute &route);
    void answerFlow(const QJsonObject &request, QFuture<FlowResult> done, const AnswerRoute &route);
    static std::function<QJsonObject()> syncRows(const WebSocketEnvelope &envelope, const QByteArray &utf8);
    // Answers a sync request by the outcome of its job.
    void answerSync(const QJsonObject &request, QFuture<void> done, const AnswerRoute &route);
    // Runs `then` on this thread once `future` has finished, unless this
    // handler is gone by then. A child watcher goes with its owner; a
    // continuation with a context asserts when the context went first, and a
    // flow's promise may well outlive the handler. The returned future
    // finishes after `then` ran (or, cancelled, when the handler went first).
    template<typename T, typename F>
    QFuture<void> whenFinished(const QFuture<T> &future, F then)
    {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        auto *watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then, done]() mutable {
            watcher->deleteLater();
            then(watcher->future());
            done->finish();
        });
        watcher->setFuture(future);
        return done->future();
    }

    AppEnv *m_env; // not owned
    WebSocketMessages m_messages;
    EntitiesUpdater m_updater;
    TablesUpdater m_tablesUpdater;
    bool m_firstSync = true;
    bool m_isMaster = false;
    EntitiesUpdater::Journal m_backSyncJournal;
    QSet<QString> m_awaitedInitDb; // ids of initDB requests sent and not yet answered
    QFuture<void> m_work; // what the message being handled started; see handleIncoming
    // The last sync request served through onSyncRequested, answered once
    // it ends; the next one starts then.
    QFuture<void> m_syncsInTurn = QtFuture::makeReadyFuture();
    QObject *m_connection = nullptr; // where the text being handled came on; see handleOn
    std::shared_ptr<WebSocketAccount> m_account; // shared with the workers writing answers
    SendRoom m_sendRoom;
};
