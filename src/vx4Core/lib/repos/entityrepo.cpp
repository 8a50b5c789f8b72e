#include "repos/entityrepo.h"

#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"

#include <QtConcurrent/QtConcurrentRun>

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

QFuture<void> EntityRepo::deleteOrderWithContent(const QString &orderUuid)
{
    // Children first, so no step leaves a row whose parent is already gone.
    static const QStringList statements = {
        QStringLiteral("DELETE FROM receipt_item_recipe_change WHERE receipt_item_uuid IN "
                       "(SELECT ri.uuid FROM receipt_item ri JOIN receipt r "
                       "ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = :order)"),
        QStringLiteral("DELETE FROM receipt_item WHERE uuid IN (SELECT ri.uuid FROM receipt_item ri "
                       "JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = :order)"),
        QStringLiteral("DELETE FROM receipt WHERE order_uuid = :order"),
        QStringLiteral("DELETE FROM `order` WHERE uuid = :order"),
    };
    const auto work = [orderUuid] {
        for (const QString &sql : statements)
            AsyncSQLQuery::runQuery(sql, {{QStringLiteral(":order"), orderUuid}});
    };
    if (!AsyncSQLQuery::isGuiThread()) {
        try {
            work();
        } catch (const AppException &e) {
            return failedFuture<void>(e);
        }
        return QtFuture::makeReadyFuture();
    }
    return QtConcurrent::run(QThreadPool::globalInstance(), work);
}
