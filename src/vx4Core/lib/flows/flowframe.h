#pragma once

#include "appcore/tableset.h"
#include "shared/logging.h"

#include <QByteArray>
#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class AppEnv;
class Sync;

// Where a flow's failure line is logged from: the flow's source file, its
// body's function name ("CreateOrderFlow::run::<lambda_1>::operator ()"),
// the line and the level.
struct FlowSite
{
    const char *file = "";
    QByteArray function;
    int line = 0;
    int level = 2;

    // `prettyFunction` is the flow's run() as Q_FUNC_INFO gives it; the body
    // is the `lambda`-th lambda in it.
    static FlowSite at(const char *file, const char *prettyFunction, int line, int level = 2,
                       int lambda = 1);
};

// The site of the flow body started in this function; optional arguments:
// level (2 warning by default, 3 critical) and the body lambda's number.
#define VX_FLOW_SITE(...) FlowSite::at(logging::baseName(__FILE__), Q_FUNC_INFO, __LINE__ __VA_OPT__(,) __VA_ARGS__)

// The one frame every flow body runs in: on the global pool, on that pool
// thread's own connection, inside one BEGIN IMMEDIATE transaction (taking the
// write lock up front, so a body that reads and then writes waits for a
// concurrent writer instead of failing with SQLITE_BUSY). A body that writes
// nothing runs with Lock::Read in a deferred transaction instead: it reads
// one snapshot and neither waits for a writer nor holds one up. An AppException
// rolls back, logs "<tag> status=error msg=… desc=…" at the site and becomes
// the result [message, description]; the tables the body marked are
// announced through AppEnv::tablesChanged, queued to AppEnv's thread, only
// after the commit.
//
// What a flow changes beyond the database waits for the commit too: its
// journal rows reach the journal model's count and the transports (MQTT,
// peers) only then, and the steps given to afterCommit() (AppEnv's current
// order, shifts, user, configuration, list-model rows) run only then, before
// the result is delivered. A rolled-back change never leaves the terminal.
class FlowFrame
{
public:
    using Body = std::function<QList<QJSValue>(FlowFrame &)>;
    using Step = std::function<void()>;
    enum class Lock { Write, Read };

    AppEnv *env() const { return m_env; }

    // The body wrote rows of these tables.
    void changed(const QString &table) { m_tables.insert(table); }
    void changed(const TableSet &tables) { m_tables.unite(tables); }
    const TableSet &tables() const { return m_tables; }

    // The message this flow refuses with when a save breaks a rule every
    // flow keeps (BoundInsert): the flow's own, named at the start of its
    // body; "Невозможно изменить заказ" until it names one.
    void refuseAs(const QString &message) { m_refusal = message; }
    QString refusal() const;

    // Journals the changed properties of the entities (the rows
    // SyncModel::insert writes), at once, on the flow's connection inside its
    // transaction. A failed write throws its DBException: the flow fails and
    // rolls back. The rows are counted and handed on after the commit.
    template<typename T>
    void journal(const T &entity)
    {
        journalChanges({{entity.uuid, entity.tableName(), entity.toChangedJson()}});
    }
    template<typename T>
    void journal(const QList<T> &entities)
    {
        QList<JournalChange> changes;
        changes.reserve(entities.size());
        for (const T &entity : entities)
            changes.append({entity.uuid, entity.tableName(), entity.toChangedJson()});
        journalChanges(changes);
    }
    // Requests to replay against the server (`http_sync`), written and
    // failing like journal(); counted after the commit, never announced.
    void journalHttp(const QList<Sync> &rows);

    // A step run after the commit on the flow's thread, in the order given,
    // before the tables are announced and the result is delivered; never
    // after a rollback. EnvVariable::set queues to the GUI thread in call
    // order, so whoever learns of the result there already sees the change.
    void afterCommit(Step step) { m_afterCommit.append({nullptr, false, std::move(step)}); }
    // The same, run on `context`'s thread (queued): for list-model rows.
    void afterCommitOn(QObject *context, Step step)
    {
        m_afterCommit.append({context, true, std::move(step)});
    }

    // Starts `body` on the global pool and returns its result's future.
    // `tag` is the flow's bracketed tags, e.g. "[FLOW][CREATEORDER]".
    static QFuture<QList<QJSValue>> run(AppEnv *env, FlowSite site, const char *tag, Body body,
                                        Lock lock = Lock::Write);

    // Runs `body` in the frame on the calling thread, which must not be the
    // GUI thread.
    static QList<QJSValue> execute(AppEnv *env, const FlowSite &site, const char *tag,
                                   const Body &body, Lock lock = Lock::Write);

    // Like execute() with the write lock, for a write that may wait but must
    // not be lost: while another connection keeps the database busy beyond
    // the busy timeout, the body is tried again after `pause`, `attempts`
    // times in all. Only the last failure is logged and returned.
    static QList<QJSValue> executeWhenFree(AppEnv *env, const FlowSite &site, const char *tag,
                                           const Body &body, int attempts,
                                           std::chrono::milliseconds pause);
    // Flow bodies in the frame right now, on any thread.
    static int running();

private:
    struct JournalChange
    {
        QString entityUuid;
        QString table;
        QJsonObject body;
    };
    struct PendingStep
    {
        QPointer<QObject> context;
        bool queued = false;
        Step step;
    };

    explicit FlowFrame(AppEnv *env) : m_env(env) {}
    // One run of `body` in the frame; nothing when `passOnBusy` is set and
    // the database was busy, which is then neither logged nor reported.
    static std::optional<QList<QJSValue>> attempt(AppEnv *env, const FlowSite &site,
                                                  const char *tag, const Body &body, Lock lock,
                                                  bool passOnBusy);
    void journalChanges(const QList<JournalChange> &changes);
    void runAfterCommit(const FlowSite &site, const char *tag);

    AppEnv *m_env;
    TableSet m_tables;
    QList<PendingStep> m_afterCommit;
    QString m_refusal;
};
