#include "maxlogsmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString MaxLogsMigration::name() const
{
    return QStringLiteral("MaxLogsMigration");
}

bool MaxLogsMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("max_logs")),
        });
}

bool MaxLogsMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS max_logs"),
        });
}
