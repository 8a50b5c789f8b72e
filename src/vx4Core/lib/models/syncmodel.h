#pragma once

#include "appcore/envvariable.h"
#include "entities/sync.h"
#include "entities/syncentity.h"
#include "entities/user.h"
#include "models/entitymodel.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <atomic>

// The outgoing journals as a model: every writer journals its changes here,
// the transports read undelivered rows back and mark what they delivered,
// and the row count is the number of changes still waiting. Lives on the GUI
// thread; its operations may be called from any thread. Write, count and
// prune failures are logged and swallowed; the marks log theirs and pass them
// on, like the readers.
class SyncModel : public EntityModel
{
    Q_OBJECT
public:
    using EntityModel::removeOldEntity;
    using EntityModel::update;

    explicit SyncModel(EnvVariable<User> *currentUser, QObject *parent = nullptr);
    // Waits for the statements whose follow-up still counts on this model.
    ~SyncModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Rows written as given (table `sync`); no signal.
    QFuture<void> insert(const QList<Sync> &syncs);
    // The same for a writer that must know the rows are stored: the future
    // fails with the write's failure (which is logged all the same).
    QFuture<void> insertChecked(const QList<Sync> &syncs);
    QFuture<void> insertMqttSyncs(const QList<Sync> &syncs);
    // Requests to replay against the server (table `http_sync`).
    QFuture<void> insertHttpSyncs(const QList<Sync> &syncs);
    // One row with the entity's whole JSON; announced unless `silent`.
    QFuture<void> insert(SyncEntity *entity, bool silent);

    // One row with the entity's changed properties, announced.
    template<typename T>
    QFuture<void> insert(const T &entity)
    {
        if (disabled)
            return QtFuture::makeReadyFuture();
        return writeAnnounced({makeRow(entity.uuid, entity.tableName(), entity.toChangedJson())});
    }

    // One row per entity in one statement, all announced together.
    template<typename T>
    QFuture<void> insert(const QList<T> &entities)
    {
        if (disabled)
            return QtFuture::makeReadyFuture();
        const QString table = T().tableName();
        QList<Sync> rows;
        rows.reserve(entities.size());
        for (const T &entity : entities)
            rows.append(makeRow(entity.uuid, table, entity.toChangedJson()));
        return writeAnnounced(rows);
    }

    // Mark delivered rows; the count falls by the rows that really changed.
    // A failed mark is logged and fails the future: the rows stay unsent.
    QFuture<void> synced(const QList<QString> &uuids);
    QFuture<void> httpSynced(const QList<QString> &uuids);

    // At most `limit` undelivered rows, oldest first (a negative limit: all).
    QFuture<QList<Sync>> unsyncEnities(int limit);
    QFuture<QList<Sync>> unsyncHttpEntities(int limit);

    // From now on every operation returns at once and does nothing.
    void setDisabled(bool disabled);
    bool isDisabled() const { return disabled; }

    // For writers that journal inside their own transaction (the flows): the
    // row for one change, written by the caller through SyncRepo, and, once
    // the caller's transaction has committed, the rows counted and (for
    // `sync` rows) handed on to the local transports through `inserted`.
    Sync journalRow(const QString &entityUuid, const QString &table, const QJsonObject &body) const
    {
        return makeRow(entityUuid, table, body);
    }
    void committed(const QList<Sync> &rows, bool announce);

Q_SIGNALS:
    // New journal rows for the local transports, emitted on the thread that
    // wrote them.
    void inserted(QList<Sync> sync);

public Q_SLOTS:
    // Recounts the undelivered rows of both journals; the text is unused.
    VoidFuture update(QString uuid) override;
    // Drops delivered rows, keeping the newest 5000 of `sync`; the day is
    // unused.
    VoidFuture removeOldEntity(int day) override;
    // Drops every queued request of that document, delivered or not.
    VoidFuture removeHttpEntity(QString entityUuid);

private:
    Sync makeRow(const QString &entityUuid, const QString &table, const QJsonObject &body) const;
    QFuture<void> write(const QList<Sync> &rows, bool httpJournal, bool passFailure = false);
    QFuture<void> writeAnnounced(const QList<Sync> &rows);
    QFuture<void> mark(const QList<QString> &uuids, bool httpJournal);
    QFuture<QList<Sync>> readUnsent(const QString &table, int limit);
    // Applied on the model's thread, in the order posted.
    void changeCount(int delta);
    void setCount(int value);
    QFuture<void> track(QFuture<void> job);

    int pendingCount = 0;
    EnvVariable<User> *currentUser; // not owned
    std::atomic<bool> disabled{false};
    QMutex m_jobsMutex;
    QList<QFuture<void>> m_jobs; // started on the pool, their follow-up uses `this`
};
