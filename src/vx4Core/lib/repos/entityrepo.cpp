#include "repos/entityrepo.h"

#include "shared/asyncsqlquery.h"

QString EntityRepo::statement(const QString &table, const QStringList &columns,
                              const QString &rows)
{
    return QLatin1String("INSERT INTO `") + table + QLatin1String("` (")
        + columns.join(QLatin1String(", ")) + QLatin1String(") VALUES ") + rows
        + QLatin1Char(';');
}

QFuture<void> EntityRepo::run(const QString &sql)
{
    // The query is dropped on the thread that ran it.
    return AsyncSQLQuery::read<bool>(sql, {}, [](QSqlQuery &) { return true; })
        .then([](bool) {});
}
