#include "syncmodel.h"

#include "repos/syncrepo.h"
#include "shared/asyncsqlquery.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int keptDeliveredRows = 5000;

// The follow-ups run on whichever thread finished the statement, possibly
// after the model is gone, so the line is not attributed through `this`.
void logJournalFailure(const char *op, const AppException &e)
{
    EntityModel::logFailure(QByteArrayLiteral("SyncModel"), QStringLiteral("SYNC"), op, e);
}

QList<Sync> readRows(QSqlQuery &query)
{
    QList<Sync> rows;
    while (AsyncSQLQuery::nextRow(query)) {
        Sync row;
        row.id = query.value(QStringLiteral("id")).toLongLong();
        row.uuid = query.value(QStringLiteral("uuid")).toString();
        row.entity_uuid = query.value(QStringLiteral("entity_uuid")).toString();
        row.name = query.value(QStringLiteral("name")).toString();
        row.body = QJsonDocument::fromJson(query.value(QStringLiteral("body")).toString().toUtf8())
                       .object();
        row.updated_by = query.value(QStringLiteral("updated_by")).toInt();
        row.updated_at = query.value(QStringLiteral("updated_at")).toLongLong();
        rows.append(row);
    }
    return rows;
}
}

SyncModel::SyncModel(EnvVariable<User> *currentUser, QObject *parent)
    : EntityModel(parent), currentUser(currentUser)
{
}

SyncModel::~SyncModel()
{
    QList<QFuture<void>> jobs;
    {
        QMutexLocker lock(&m_jobsMutex);
        jobs.swap(m_jobs);
    }
    for (QFuture<void> &job : jobs) {
        try {
            job.waitForFinished();
        } catch (...) {
            // its caller holds the same future and sees the failure
        }
    }
}

QFuture<void> SyncModel::track(QFuture<void> job)
{
    if (job.isFinished())
        return job;
    QMutexLocker lock(&m_jobsMutex);
    m_jobs.removeIf([](const QFuture<void> &old) { return old.isFinished(); });
    m_jobs.append(job);
    return job;
}

int SyncModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return pendingCount;
}

QVariant SyncModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index);
    Q_UNUSED(role);
    return {};
}

void SyncModel::setDisabled(bool value)
{
    disabled = value;
}

Sync SyncModel::makeRow(const QString &entityUuid, const QString &table,
                        const QJsonObject &body) const
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entityUuid;
    row.name = table;
    row.body = body;
    row.is_sync = false;
    row.updated_by = currentUser ? currentUser->get().id : 0;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    return row;
}

QFuture<void> SyncModel::write(const QList<Sync> &rows, bool httpJournal, bool passFailure)
{
    if (disabled)
        return QtFuture::makeReadyFuture();
    const int count = int(rows.size());
    QFuture<void> written = httpJournal ? SyncRepo::insertHttpSync(rows) : SyncRepo::insert(rows);
    return track(written.then(QtFuture::Launch::Sync, [this, count] { changeCount(count); })
        .onFailed([passFailure](const AppException &e) {
            logJournalFailure("save", e);
            if (passFailure)
                e.raise();
        }));
}

QFuture<void> SyncModel::writeAnnounced(const QList<Sync> &rows)
{
    const int count = int(rows.size());
    return track(SyncRepo::insert(rows)
        .then(QtFuture::Launch::Sync,
              [this, rows, count] {
                  changeCount(count);
                  emit inserted(rows);
              })
        .onFailed([](const AppException &e) {
            logJournalFailure("save", e);
        }));
}

void SyncModel::committed(const QList<Sync> &rows, bool announce)
{
    if (disabled || rows.isEmpty())
        return;
    changeCount(int(rows.size()));
    if (announce)
        emit inserted(rows);
}

QFuture<void> SyncModel::insert(const QList<Sync> &syncs)
{
    return write(syncs, false);
}

QFuture<void> SyncModel::insertChecked(const QList<Sync> &syncs)
{
    return write(syncs, false, true);
}

QFuture<void> SyncModel::insertMqttSyncs(const QList<Sync> &syncs)
{
    return write(syncs, false);
}

QFuture<void> SyncModel::insertHttpSyncs(const QList<Sync> &syncs)
{
    return write(syncs, true);
}

QFuture<void> SyncModel::insert(SyncEntity *entity, bool silent)
{
    if (disabled || !entity)
        return QtFuture::makeReadyFuture();
    const Sync row = makeRow(entity->uuid, entity->tableName(), entity->toJson());
    if (!silent)
        return writeAnnounced({row});
    return write({row}, false);
}

QFuture<void> SyncModel::mark(const QList<QString> &uuids, bool httpJournal)
{
    if (disabled)
        return QtFuture::makeReadyFuture();
    QFuture<int> marked = httpJournal ? SyncRepo::httpSynced(uuids) : SyncRepo::synced(uuids);
    // The failure goes on to the caller as well: rows that stay unmarked are
    // read and sent again, which only the transport can prevent.
    return track(marked.then(QtFuture::Launch::Sync, [this](int changed) { changeCount(-changed); })
        .onFailed([](const AppException &e) {
            logJournalFailure("sync", e);
            e.raise();
        }));
}

QFuture<void> SyncModel::synced(const QList<QString> &uuids)
{
    return mark(uuids, false);
}

QFuture<void> SyncModel::httpSynced(const QList<QString> &uuids)
{
    return mark(uuids, true);
}

QFuture<QList<Sync>> SyncModel::readUnsent(const QString &table, int limit)
{
    if (disabled)
        return QtFuture::makeReadyFuture(QList<Sync>());
    return AsyncSQLQuery::read<QList<Sync>>(
        QStringLiteral("SELECT * FROM %1 WHERE is_sync = 0 ORDER BY id LIMIT ?").arg(table),
        {{QString(), limit}}, readRows);
}

QFuture<QList<Sync>> SyncModel::unsyncEnities(int limit)
{
    return readUnsent(QStringLiteral("sync"), limit);
}

QFuture<QList<Sync>> SyncModel::unsyncHttpEntities(int limit)
{
    return readUnsent(QStringLiteral("http_sync"), limit);
}

VoidFuture SyncModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    if (disabled)
        return QtFuture::makeReadyFuture();
    return track(AsyncSQLQuery::read<int>(
               QStringLiteral("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync = 0) + "
                              "(SELECT COUNT(*) FROM http_sync WHERE is_sync = 0) AS count"),
               {},
               [](QSqlQuery &query) {
                   return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("count")).toInt() : -1;
               })
        .then(QtFuture::Launch::Sync,
              [this](int count) {
                  if (count >= 0)
                      setCount(count);
              })
        .onFailed([](const AppException &e) {
            logJournalFailure("load", e);
        }));
}

VoidFuture SyncModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    if (disabled)
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run(QThreadPool::globalInstance(), [] {
        try {
            AsyncSQLQuery::runQuery(
                QStringLiteral("DELETE FROM sync WHERE is_sync = 1 AND uuid NOT IN (SELECT uuid "
                               "FROM sync WHERE is_sync = 1 ORDER BY ROWID DESC LIMIT %1)")
                    .arg(keptDeliveredRows));
            AsyncSQLQuery::runQuery(QStringLiteral("DELETE FROM http_sync WHERE is_sync = 1"));
        } catch (const AppException &e) {
            logJournalFailure("remove", e);
        }
    });
}

VoidFuture SyncModel::removeHttpEntity(QString entityUuid)
{
    if (disabled)
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run(QThreadPool::globalInstance(), [entityUuid] {
        try {
            AsyncSQLQuery::runQuery(QStringLiteral("DELETE FROM http_sync WHERE entity_uuid = ?"),
                                    {{QString(), entityUuid}});
        } catch (const AppException &e) {
            logJournalFailure("remove", e);
        }
    });
}

void SyncModel::changeCount(int delta)
{
    QMetaObject::invokeMethod(
        this,
        [this, delta] {
            beginResetModel();
            pendingCount += delta;
            endResetModel();
        },
        Qt::AutoConnection);
}

void SyncModel::setCount(int value)
{
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            beginResetModel();
            pendingCount = value;
            endResetModel();
        },
        Qt::AutoConnection);
}
