#include "tspiotmigration.h"

#include "services/db/migrations/migrationscript.h"

QString TsPiotMigration::name() const
{
    return QStringLiteral("TsPiotMigration");
}

bool TsPiotMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE receipt_item ADD COLUMN tspiot_status TEXT;",
            "ALTER TABLE receipt_item ADD COLUMN tspiot_description TEXT;",
        });
}

bool TsPiotMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN tspiot_status"),
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN tspiot_description"),
        });
}
