#include "repos/entityrepo.h"

#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"

#include <QtConcurrent/QtConcurrentRun>
#include <functional>

QString EntityRepo::statement(const QString &table, const QStringList &columns,
                              const QString &rows)
{
    return QLatin1String("INSERT INTO `") + table + QLatin1String("` (")
        + columns.join(QLatin1String(", ")) + QLatin1String(") VALUES ") + rows
        + QLatin1Char(';');
}

QString EntityRepo::valueMarks(qsizetype columns)
{
    return QLatin1Char('(') + QStringList(columns, QStringLiteral("?")).join(QLatin1Char(','))
        + QLatin1Char(')');
}

namespace {

// Runs `work` the way AsyncSQLQuery runs a statement: on the pool when called
// on the GUI thread, otherwise at once on the caller's connection (inside its
// transaction, if it holds one), a failure ending the future.
QFuture<void> runOffGuiThread(std::function<void()> work)
{
    if (!AsyncSQLQuery::isGuiThread()) {
        try {
            work();
        } catch (const AppException &e) {
            return failedFuture<void>(e);
        }
        return QtFuture::makeReadyFuture();
    }
    return QtConcurrent::run(QThreadPool::globalInstance(), std::move(work));
}

} // namespace

QFuture<void> EntityRepo::run(const QString &table, const QStringList &columns,
                              const QList<QVariantList> &rows)
{
    const QString marks = valueMarks(columns.size());
    const qsizetype rowsPerStatement = qMax<qsizetype>(1, MaxBoundValues / qMax<qsizetype>(1, columns.size()));
    QList<QPair<QString, SqlBinds>> statements;
    for (qsizetype from = 0; from < rows.size(); from += rowsPerStatement) {
        const qsizetype count = qMin(rowsPerStatement, rows.size() - from);
        SqlBinds binds;
        binds.reserve(count * columns.size());
        for (qsizetype i = from; i < from + count; ++i) {
            for (const QVariant &value : rows.at(i))
                binds.append({QString(), value});
        }
        statements.append({statement(table, columns, QStringList(count, marks).join(QLatin1String(", "))),
                           binds});
    }
    return runOffGuiThread([statements] {
        if (statements.size() == 1) {
            AsyncSQLQuery::runQuery(statements.first().first, statements.first().second);
            return;
        }
        // A savepoint keeps "every row or none" across the statements, inside
        // the caller's transaction or on its own.
        AsyncSQLQuery::runQuery(QStringLiteral("SAVEPOINT entity_repo_insert"));
        try {
            for (const auto &[sql, binds] : statements)
                AsyncSQLQuery::runQuery(sql, binds);
        } catch (const AppException &) {
            AsyncSQLQuery::runQuery(QStringLiteral("ROLLBACK TO entity_repo_insert"));
            AsyncSQLQuery::runQuery(QStringLiteral("RELEASE entity_repo_insert"));
            throw;
        }
        AsyncSQLQuery::runQuery(QStringLiteral("RELEASE entity_repo_insert"));
    });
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
    return runOffGuiThread(work);
}
