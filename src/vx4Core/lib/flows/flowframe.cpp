#include "flowframe.h"

#include "appcore/appenv.h"
#include "flows/flowresult.h"
#include "models/syncmodel.h"
#include "repos/syncrepo.h"
#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace {
std::atomic_int g_running = 0;

void rollback()
{
    // Without an open transaction this fails harmlessly.
    QSqlQuery(DbConnectionRegistry::instance()->database()).exec(QStringLiteral("ROLLBACK"));
}

void logFailure(const FlowSite &site, const char *tag, const AppException &e)
{
    if (!DbDamageMark::shouldLogRepeatedFailure(e))
        return;
    logging::LineBuilder line;
    line << tag << " status=error msg=" << e.message() << " desc=" << e.description();
    logMessage(line.text(), site.file, site.function.constData(), site.line, site.level);
}

// Another connection held the write lock past the busy timeout.
bool frameIsBusy(const AppException &e)
{
    const auto *db = dynamic_cast<const DBException *>(&e);
    if (!db)
        return false;
    bool ok = false;
    const int primary = db->error().nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */);
}

void announce(AppEnv *env, const TableSet &tables)
{
    if (!env || tables.isEmpty())
        return;
    QMetaObject::invokeMethod(
        env, [env, tables] { emit env->tablesChanged(tables); }, Qt::QueuedConnection);
}
}

FlowSite FlowSite::at(const char *file, const char *prettyFunction, int line, int level, int lambda)
{
    const QByteArray function = logging::normaliseFunction(prettyFunction) + "::<lambda_"
                                + QByteArray::number(lambda) + ">::operator ()";
    return {file, function, line, level};
}

QString FlowFrame::refusal() const
{
    return m_refusal.isEmpty() ? QCoreApplication::translate("FlowFrame", "Невозможно изменить заказ")
                               : m_refusal;
}

QFuture<QList<QJSValue>> FlowFrame::run(AppEnv *env, FlowSite site, const char *tag, Body body,
                                        Lock lock)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [env, site = std::move(site), tag, body = std::move(body), lock] {
                                 return execute(env, site, tag, body, lock);
                             });
}

QList<QJSValue> FlowFrame::execute(AppEnv *env, const FlowSite &site, const char *tag,
                                   const Body &body, Lock lock)
{
    return *attempt(env, site, tag, body, lock, false);
}

QList<QJSValue> FlowFrame::executeWhenFree(AppEnv *env, const FlowSite &site, const char *tag,
                                           const Body &body, int attempts,
                                           std::chrono::milliseconds pause)
{
    for (int tried = 1; tried < attempts; ++tried) {
        if (std::optional<QList<QJSValue>> result = attempt(env, site, tag, body, Lock::Write, true))
            return *result;
        QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    return *attempt(env, site, tag, body, Lock::Write, false);
}

std::optional<QList<QJSValue>> FlowFrame::attempt(AppEnv *env, const FlowSite &site,
                                                  const char *tag, const Body &body, Lock lock,
                                                  bool passOnBusy)
{
    Q_ASSERT(!AsyncSQLQuery::isGuiThread());
    ++g_running;
    const auto leave = qScopeGuard([] { --g_running; });
    FlowFrame frame(env);
    QList<QJSValue> result;
    try {
        // A failed BEGIN or COMMIT is the flow's failure: without the
        // transaction the rollback could not undo the body's writes, and an
        // uncommitted body has saved nothing.
        AsyncSQLQuery::runQuery(lock == Lock::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                                    : QStringLiteral("BEGIN"));
        result = body(frame);
        AsyncSQLQuery::runQuery(QStringLiteral("COMMIT"));
    } catch (const AppException &e) {
        rollback();
        if (passOnBusy && frameIsBusy(e))
            return std::nullopt;
        logFailure(site, tag, e);
        return FlowResult::failure(e.message(), e.description()).values();
    } catch (...) {
        // Not ours to handle, but the pool thread's connection must not keep
        // the transaction open for the next flow it runs.
        rollback();
        throw;
    }
    frame.runAfterCommit(site, tag);
    announce(env, frame.m_tables);
    return result;
}

int FlowFrame::running()
{
    return g_running;
}

void FlowFrame::journalChanges(const QList<JournalChange> &changes)
{
    SyncModel *journal = m_env ? m_env->syncModel.get() : nullptr;
    if (!journal || journal->isDisabled() || changes.isEmpty())
        return;
    QList<Sync> rows;
    rows.reserve(changes.size());
    for (const JournalChange &change : changes)
        rows.append(journal->journalRow(change.entityUuid, change.table, change.body));
    // Off the GUI thread the statement runs at once on this connection;
    // waiting rethrows its failure into the body.
    SyncRepo::insert(rows).waitForFinished();
    afterCommit([journal, rows] { journal->committed(rows, true); });
}

void FlowFrame::journalHttp(const QList<Sync> &rows)
{
    SyncModel *journal = m_env ? m_env->syncModel.get() : nullptr;
    if (!journal || journal->isDisabled() || rows.isEmpty())
        return;
    SyncRepo::insertHttpSync(rows).waitForFinished();
    afterCommit([journal, rows] { journal->committed(rows, false); });
}

void FlowFrame::runAfterCommit(const FlowSite &site, const char *tag)
{
    for (PendingStep &pending : m_afterCommit) {
        if (pending.queued) {
            // A context gone by now has nobody left to update.
            if (pending.context)
                QMetaObject::invokeMethod(pending.context.data(), std::move(pending.step),
                                          Qt::QueuedConnection);
            continue;
        }
        try {
            pending.step();
        } catch (const AppException &e) {
            // The rows are committed: the flow has done its work, only this
            // follow-up is lost, so it is logged rather than reported.
            logFailure(site, tag, e);
        }
    }
    m_afterCommit.clear();
}
