#include "clienttotalspentmigration.h"

#include "services/db/migrations/migrationscript.h"

QString ClientTotalSpentMigration::name() const
{
    return QStringLiteral("ClientTotalSpentMigration");
}

bool ClientTotalSpentMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE client ADD COLUMN total_spent INTEGER;",
        });
}

bool ClientTotalSpentMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE client DROP COLUMN total_spent"),
        });
}
