#include "repos/devicerepo.h"

#include "repos/entityrepo.h"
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
    SqlBinds binds;
    QString name;
    QStringList columns;
    for (const SyncEntity *entity : entities) {
        name = entity->tableName();
        columns = entity->columns();
        rows.append(EntityRepo::valueMarks(columns.size()));
        for (const QVariant &value : entity->sqlBindValues())
            binds.append({QString(), value});
    }
    // One statement writes every row or none.
    return exec(EntityRepo::statement(name, columns, rows.join(QLatin1String(", "))), binds);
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
    const QStringList columns = entity.columns();
    SqlBinds binds;
    for (const QVariant &value : entity.sqlBindValues())
        binds.append({QString(), value});
    binds.append({QString(), entity.uuid});
    return exec(QLatin1String("UPDATE ") + table(entity.tableName()) + QLatin1String(" SET (")
                    + columns.join(QLatin1Char(',')) + QLatin1String(") = ")
                    + EntityRepo::valueMarks(columns.size()) + QLatin1String(" WHERE uuid = ?"),
                binds);
}
