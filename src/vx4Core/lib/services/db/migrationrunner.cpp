#include "migrationrunner.h"

#include "shared/logging.h"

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
    while (query.next())
        result.names << query.value(0).toString();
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

bool MigrationRunner::record(const QString &name, QVariant *recordId)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec()) {
        VX_WARNING("[DB] op=migrate status=error migration=" << name
                                                             << " db-error=" << query.lastError().text());
        return false;
    }
    if (recordId)
        *recordId = query.lastInsertId();
    return true;
}

bool MigrationRunner::forget(const QVariant &recordId)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM migrations WHERE id = ?"));
    query.addBindValue(recordId);
    return query.exec();
}

bool MigrationRunner::upAndRecord(IMigration &migration, QVariant *recordId)
{
    return migration.up(db) && record(migration.name(), recordId);
}

IMigration *MigrationRunner::applyPending(const List &list, const QStringList &applied)
{
    struct Done {
        IMigration *migration;
        QVariant recordId;
    };
    QList<Done> done;
    for (const auto &migration : list) {
        if (applied.contains(migration->name()))
            continue;
        QVariant recordId;
        if (inTransaction([&] { return upAndRecord(*migration, &recordId); })) {
            done.append({migration.get(), recordId});
            continue;
        }
        // Undo newest first; one that cannot be undone keeps its record, and
        // the older ones stay too, since it may build on them.
        for (auto it = done.crbegin(); it != done.crend(); ++it) {
            if (!inTransaction([&] { return it->migration->down(db) && forget(it->recordId); }))
                break;
        }
        return migration.get();
    }
    return nullptr;
}

bool MigrationRunner::applyFresh(IMigration &cumulative, const List &list)
{
    return inTransaction([&] {
        if (!cumulative.up(db))
            return false;
        for (const auto &migration : list) {
            if (!record(migration->name(), nullptr))
                return false;
        }
        return true;
    });
}
