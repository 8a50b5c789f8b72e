#pragma once

#include "services/db/migrations/imigration.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// Applies schema migrations on one connection and keeps the table
// `migrations` in step with what is really there: a migration's up and the
// row that records it commit together or not at all.
class MigrationRunner
{
public:
    using List = std::vector<std::unique_ptr<IMigration>>;

    struct AppliedNames {
        bool ok = false;           // false: the names could not be read
        bool tableMissing = false; // no `migrations` table yet: a fresh database
        QStringList names;         // in the order they were recorded
        QSqlError error;           // why reading failed
    };

    explicit MigrationRunner(QSqlDatabase db);

    AppliedNames readApplied() const;

    // Runs, in list order, every migration that `applied` does not cover (a
    // name recorded n times covers its first n list entries). Stops at the
    // first that fails, whose work is rolled back, and returns it; the ones
    // applied before it stay. Returns nullptr when everything went through.
    IMigration *applyPending(const List &list, const QStringList &applied);

    // A fresh database: `cumulative` creates the whole schema and every listed
    // name is recorded as applied, all in one transaction, together with
    // `alongside` when given (its false rolls everything back).
    bool applyFresh(IMigration &cumulative, const List &list,
                    const std::function<bool()> &alongside = {});

    // Runs `work` in one transaction: committed when it returns true (and the
    // commit succeeds), rolled back otherwise.
    bool inTransaction(const std::function<bool()> &work);

    // up() and the row recording it, inside the caller's transaction.
    bool upAndRecord(IMigration &migration);

private:
    bool record(const QString &name);

    QSqlDatabase db;
};
