// Stand-in definitions of the catalogue until the schema's migrations are
// written: no named migration, and a cumulative step that creates only the
// bookkeeping table. The schema replaces this file with the real catalogue.
#include "services/db/migrations/migrationcatalogue.h"

#include <QSqlQuery>

namespace {
class PendingCumulativeMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("CumulativeMigration"); }
    bool up(const QSqlDatabase &db) override
    {
        return QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT NOT NULL)"));
    }
    bool down(const QSqlDatabase &db) override
    {
        return QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS migrations"));
    }
};
}

std::vector<std::unique_ptr<IMigration>> pointMigrations()
{
    return {};
}

std::unique_ptr<IMigration> cumulativeMigration()
{
    return std::make_unique<PendingCumulativeMigration>();
}
