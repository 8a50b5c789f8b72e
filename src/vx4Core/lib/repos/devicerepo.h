#pragma once

#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "entities/syncentity.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>

// SQL of the device tables ("kkt", "printer", "scanner", ...) and of the two
// task queues the master hands out. Stateless; every operation runs through
// AsyncSQLQuery, so on a worker it runs at once on that thread's connection.
// Values (uuids, statuses, ids) are bound; the table names come from code.
class DeviceRepo : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Tasks of that terminal in that status, oldest created_at first.
    template<typename Task>
    static QFuture<QList<Task>> tasksByStatus(int terminalUserId, const QString &status);
    // The stored task, or a default one (empty uuid) when there is none.
    template<typename Task>
    static QFuture<Task> getByUuid(const QString &uuid);

    static QFuture<QSqlQuery> removeAll(const QString &table);
    // One statement for all rows, which must be of one table; an empty list
    // gives a failed future.
    static QFuture<QSqlQuery> insert(QList<SyncEntity *> entities);
    static QFuture<QSqlQuery> removeByUuid(const QString &table, const QString &uuid);
    static QFuture<QSqlQuery> removeDeleted(const QString &table);
    // Live rows bound to that terminal or to none.
    static QFuture<QSqlQuery> selectForTerminal(const QString &table, int terminalUserId);
    // Live rows bound to some other terminal.
    static QFuture<QSqlQuery> selectForOtherTerminals(const QString &table, int terminalUserId);
    static QFuture<QSqlQuery> updateByUuid(SyncEntity &entity);
};

Q_DECLARE_METATYPE(DeviceRepo *)
