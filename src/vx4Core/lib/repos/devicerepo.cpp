#include "repos/devicerepo.h"

#include "shared/asyncsqlquery.h"

#include <QStringList>

namespace {
QString table(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

QFuture<QSqlQuery> exec(const QString &sql, const SqlBinds &binds = {})
{
    return AsyncSQLQuery::exec(sql, binds);
}
}

template<typename Task>
QFuture<QList<Task>> DeviceRepo::tasksByStatus(int terminalUserId, const QString &status)
{
    const QString sql = QLatin1String("SELECT * FROM ") + table(Task::TABLE_NAME)
        + QLatin1String(" WHERE status = :status AND terminal_user_id = :terminal"
                        " ORDER BY created_at ASC;");
    return AsyncSQLQuery::select<Task>(
        sql, {{QStringLiteral(":status"), status}, {QStringLiteral(":terminal"), terminalUserId}});
}

template<typename Task>
QFuture<Task> DeviceRepo::getByUuid(const QString &uuid)
{
    const QString sql = QLatin1String("SELECT * FROM ") + table(Task::TABLE_NAME)
        + QLatin1String(" WHERE uuid = :uuid LIMIT 1;");
    // No row gives a default task, whose empty uuid means "not stored yet".
    return AsyncSQLQuery::selectOne<Task>(sql, {{QStringLiteral(":uuid"), uuid}});
}

template QFuture<QList<KktTask>> DeviceRepo::tasksByStatus<KktTask>(int, const QString &);
template QFuture<QList<PrinterTask>> DeviceRepo::tasksByStatus<PrinterTask>(int, const QString &);
template QFuture<KktTask> DeviceRepo::getByUuid<KktTask>(const QString &);
template QFuture<PrinterTask> DeviceRepo::getByUuid<PrinterTask>(const QString &);

QFuture<QSqlQuery> DeviceRepo::removeAll(const QString &name)
{
    return exec(QLatin1String("DELETE FROM ") + table(name));
}

QFuture<QSqlQuery> DeviceRepo::insert(QList<SyncEntity *> entities)
{
    QStringList rows;
    QString name;
    QString columns;
    for (const SyncEntity *entity : entities) {
        rows.append(entity->sqlValues());
        name = entity->tableName();
        columns = entity->columns().join(QLatin1String(", "));
    }
    // The values are escaped literals (SyncEntity::quoted); one statement
    // writes every row or none.
    return exec(QLatin1String("INSERT INTO ") + table(name) + QLatin1String(" (") + columns
                + QLatin1String(") VALUES ") + rows.join(QLatin1String(", ")));
}

QFuture<QSqlQuery> DeviceRepo::removeByUuid(const QString &name, const QString &uuid)
{
    return exec(QLatin1String("DELETE FROM ") + table(name) + QLatin1String(" WHERE uuid = :uuid"),
                {{QStringLiteral(":uuid"), uuid}});
}

QFuture<QSqlQuery> DeviceRepo::removeDeleted(const QString &name)
{
    return exec(QLatin1String("DELETE FROM ") + table(name)
                + QLatin1String(" WHERE deleted_at IS NOT NULL;"));
}

QFuture<QSqlQuery> DeviceRepo::selectForTerminal(const QString &name, int terminalUserId)
{
    return exec(QLatin1String("SELECT * FROM ") + table(name)
                    + QLatin1String(" WHERE deleted_at IS NULL AND (terminal_user_id = :terminal"
                                    " OR terminal_user_id IS NULL);"),
                {{QStringLiteral(":terminal"), terminalUserId}});
}

QFuture<QSqlQuery> DeviceRepo::selectForOtherTerminals(const QString &name, int terminalUserId)
{
    return exec(QLatin1String("SELECT * FROM ") + table(name)
                    + QLatin1String(" WHERE deleted_at IS NULL AND terminal_user_id IS NOT NULL"
                                    " AND terminal_user_id != :terminal;"),
                {{QStringLiteral(":terminal"), terminalUserId}});
}

QFuture<QSqlQuery> DeviceRepo::updateByUuid(SyncEntity &entity)
{
    return exec(QLatin1String("UPDATE ") + table(entity.tableName()) + QLatin1String(" SET (")
                    + entity.columns().join(QLatin1Char(',')) + QLatin1String(") = ")
                    + entity.sqlValues() + QLatin1String(" WHERE uuid = :uuid"),
                {{QStringLiteral(":uuid"), entity.uuid}});
}
