#include "migrationrunner.h"

#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QHash>
#include <QSqlQuery>

namespace {
QSqlError errorOf(const QSqlQuery &query, const QSqlDatabase &db)
{
    // A query on a closed connection carries no error of its own.
    return query.lastError().isValid() ? query.lastError() : db.lastError();
}
}

MigrationRunner::MigrationRunner(QSqlDatabase db) : db(std::move(db)) {}

MigrationRunner::AppliedNames MigrationRunner::readApplied() const
{
    AppliedNames result;
    QSqlQuery query(db);
    // Only a database without the table is fresh; any other failure to read it
    // must not be mistaken for one.
    if (!query.exec(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'migrations'"))
        || !query.next()) {
        result.error = errorOf(query, db);
        return result;
    }
    if (query.value(0).toInt() == 0) {
        result.ok = true;
        result.tableMissing = true;
        return result;
    }
    if (!query.exec(QStringLiteral("SELECT name FROM migrations ORDER BY id"))) {
        result.error = errorOf(query, db);
        return result;
    }
    try {
        while (AsyncSQLQuery::nextRow(query))
            result.names << query.value(0).toString();
    } catch (const DBException &e) {
        result.error = e.error();
        return result;
    }
    result.ok = true;
    return result;
}

bool MigrationRunner::inTransaction(const std::function<bool()> &work)
{
    if (!db.transaction())
        return false;
    if (work() && db.commit())
        return true;
    db.rollback();
    return false;
}

bool MigrationRunner::record(const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec()) {
        VX_WARNING("[DB] op=migrate status=error migration=" << name
                                                             << " db-error=" << query.lastError().text());
        return false;
    }
    return true;
}

bool MigrationRunner::upAndRecord(IMigration &migration)
{
    return migration.up(db) && record(migration.name());
}

IMigration *MigrationRunner::applyPending(const List &list, const QStringList &applied)
{
    // A name recorded n times covers the first n migrations of that name in
    // the list: two list entries share one stored name, and a database that
    // recorded only the first must still get the second.
    QHash<QString, int> uncovered;
    for (const QString &name : applied)
        ++uncovered[name];
    for (const auto &migration : list) {
        int &covered = uncovered[migration->name()];
        if (covered > 0) {
            --covered;
            continue;
        }
        // The failing migration leaves nothing behind; those applied before
        // it stay, recorded, and the next start carries on from it. Taking
        // them down would cost data: several downs cannot restore what their
        // ups moved.
        if (!inTransaction([&] { return upAndRecord(*migration); }))
            return migration.get();
    }
    return nullptr;
}

bool MigrationRunner::applyFresh(IMigration &cumulative, const List &list,
                                 const std::function<bool()> &alongside)
{
    return inTransaction([&] {
        if (!cumulative.up(db))
            return false;
        for (const auto &migration : list) {
            if (!record(migration->name()))
                return false;
        }
        return !alongside || alongside();
    });
}
