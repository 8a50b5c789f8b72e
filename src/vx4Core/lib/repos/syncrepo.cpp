#include "syncrepo.h"

#include "services/syncdb/shared/tablebatch.h"
#include "shared/asyncsqlquery.h"

#include <QJsonDocument>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace {
constexpr int columnsPerRow = 7;

// Runs `work` on the pool when called on the GUI thread, otherwise at once on
// the calling thread (its connection, its transaction).
template<typename R>
QFuture<R> runJournalWork(std::function<R()> work)
{
    if (AsyncSQLQuery::isGuiThread())
        return QtConcurrent::run(QThreadPool::globalInstance(), std::move(work));
    try {
        if constexpr (std::is_void_v<R>) {
            work();
            return QtFuture::makeReadyFuture();
        } else {
            return QtFuture::makeReadyFuture<R>(work());
        }
    } catch (const AppException &e) {
        return failedFuture<R>(e);
    }
}

// Runs the statements of one batch as a unit. One statement is atomic by
// itself; several share a savepoint, which also nests inside a transaction
// the caller holds open.
template<typename R>
R inOneUnit(int statements, const std::function<R()> &work)
{
    if (statements <= 1)
        return work();
    static const QString name = QStringLiteral("journal_batch");
    AsyncSQLQuery::runQuery(QStringLiteral("SAVEPOINT ") + name);
    try {
        R result = work();
        AsyncSQLQuery::runQuery(QStringLiteral("RELEASE ") + name);
        return result;
    } catch (...) {
        try {
            AsyncSQLQuery::runQuery(QStringLiteral("ROLLBACK TO ") + name);
            AsyncSQLQuery::runQuery(QStringLiteral("RELEASE ") + name);
        } catch (const AppException &) {
            // the statement's own failure is the one worth reporting
        }
        throw;
    }
}

int chunkCount(qsizetype items, int perChunk)
{
    return int((items + perChunk - 1) / perChunk);
}

QString placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

QFuture<void> insertInto(const QString &table, QList<Sync> syncs)
{
    if (syncs.isEmpty())
        return QtFuture::makeReadyFuture();
    return runJournalWork<void>([table, syncs = std::move(syncs)] {
        constexpr int rowsPerChunk = SyncRepo::maxBoundValues / columnsPerRow;
        const int chunks = chunkCount(syncs.size(), rowsPerChunk);
        inOneUnit<int>(chunks, [&] {
            for (qsizetype start = 0; start < syncs.size(); start += rowsPerChunk) {
                // A received batch journalled by a receiver that stops gives
                // up here too: the journal of a large one takes seconds. Its
                // tables are in the same transaction and roll back with it,
                // and its sender, not told "ok", sends it again.
                BatchGiveUp::throwIfPassed();
                const qsizetype end = qMin<qsizetype>(syncs.size(), start + rowsPerChunk);
                QStringList tuples;
                SqlBinds binds;
                for (qsizetype i = start; i < end; ++i) {
                    const Sync &row = syncs.at(i);
                    tuples.append(QLatin1Char('(') + placeholders(columnsPerRow) + QLatin1Char(')'));
                    binds.append({QString(), row.uuid});
                    binds.append({QString(), row.entity_uuid});
                    binds.append({QString(), row.name});
                    binds.append({QString(), QString::fromUtf8(QJsonDocument(row.body).toJson(
                                                 QJsonDocument::Compact))});
                    binds.append({QString(), row.is_sync ? 1 : 0});
                    binds.append({QString(), row.updated_by});
                    binds.append({QString(), row.updated_at});
                }
                AsyncSQLQuery::runQuery(
                    QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, "
                                   "updated_by, updated_at) VALUES %2")
                        .arg(table, tuples.join(QStringLiteral(", "))),
                    binds);
            }
            return 0;
        });
    });
}

QFuture<int> markDelivered(const QString &table, const QList<QString> &uuids)
{
    if (uuids.isEmpty())
        return QtFuture::makeReadyFuture(0);
    return runJournalWork<int>([table, uuids] {
        constexpr int perChunk = SyncRepo::maxBoundValues;
        return inOneUnit<int>(chunkCount(uuids.size(), perChunk), [&] {
            int changed = 0;
            for (qsizetype start = 0; start < uuids.size(); start += perChunk) {
                const qsizetype end = qMin<qsizetype>(uuids.size(), start + perChunk);
                SqlBinds binds;
                for (qsizetype i = start; i < end; ++i)
                    binds.append({QString(), uuids.at(i)});
                // Only unsent rows: a uuid given twice, or one already
                // delivered, changes nothing and is not counted.
                const QSqlQuery query = AsyncSQLQuery::runQuery(
                    QStringLiteral("UPDATE %1 SET is_sync = 1 WHERE is_sync = 0 AND uuid IN (%2)")
                        .arg(table, placeholders(int(end - start))),
                    binds);
                changed += qMax(0, query.numRowsAffected());
            }
            return changed;
        });
    });
}
}

QFuture<void> SyncRepo::insert(QList<Sync> syncs)
{
    return insertInto(QStringLiteral("sync"), std::move(syncs));
}

QFuture<void> SyncRepo::insertHttpSync(const QList<Sync> &syncs)
{
    return insertInto(QStringLiteral("http_sync"), syncs);
}

QFuture<int> SyncRepo::synced(const QList<QString> &uuids)
{
    return markDelivered(QStringLiteral("sync"), uuids);
}

QFuture<int> SyncRepo::httpSynced(const QList<QString> &uuids)
{
    return markDelivered(QStringLiteral("http_sync"), uuids);
}

QFuture<void> SyncRepo::deleteOrderWithContentSyncs(const QString &orderUuid)
{
    // Positional values: a named placeholder may appear only once.
    static const QString sql = QStringLiteral(
        "DELETE FROM sync WHERE is_sync = 0 AND name IN ('receipt', 'order', 'receipt_item', "
        "'receipt_item_recipe_change') AND (entity_uuid = ? "
        "OR entity_uuid IN (SELECT uuid FROM receipt WHERE order_uuid = ?) "
        "OR entity_uuid IN (SELECT ri.uuid FROM receipt_item ri "
        "JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?) "
        "OR entity_uuid IN (SELECT rc.uuid FROM receipt_item_recipe_change rc "
        "JOIN receipt_item ri ON rc.receipt_item_uuid = ri.uuid "
        "JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?))");
    if (orderUuid.isEmpty())
        return QtFuture::makeReadyFuture();
    const SqlBinds binds{{QString(), orderUuid}, {QString(), orderUuid}, {QString(), orderUuid},
                         {QString(), orderUuid}};
    return AsyncSQLQuery::exec(sql, binds).then(QtFuture::Launch::Sync, [](const QSqlQuery &) {});
}
