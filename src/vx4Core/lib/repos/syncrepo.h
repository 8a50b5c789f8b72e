#pragma once

#include "entities/sync.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

// The statements that write the outgoing journals `sync` and `http_sync`,
// mark their rows delivered and drop unsent order rows. Called on the GUI
// thread a statement runs on the pool; on any other thread it runs at once on
// that thread's connection, inside whatever transaction it has open. A
// failure is the future's DBException; nothing is logged here beyond the
// failing statement itself.
class SyncRepo : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // All rows or none; `id` is ignored, the table assigns it.
    static QFuture<void> insert(QList<Sync> syncs);
    static QFuture<void> insertHttpSync(const QList<Sync> &syncs);
    // Marks the unsent rows with these uuids delivered; the result is the
    // number of rows that changed, so a caller's count never drops below
    // what really was pending.
    static QFuture<int> synced(const QList<QString> &uuids);
    static QFuture<int> httpSynced(const QList<QString> &uuids);
    // The unsent rows of one order: the order itself, its receipts, their
    // items and the items' recipe changes. The content is found through the
    // stored rows, so call it before they are deleted, in the same
    // transaction. Other orders' changes stay queued.
    static QFuture<void> deleteOrderWithContentSyncs(const QString &orderUuid);

    // The fewest bound values one statement may carry in any SQLite build;
    // larger batches are split, inside one savepoint.
    static constexpr int maxBoundValues = 999;
};
