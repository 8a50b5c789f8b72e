#include "kktbyuseridmigration.h"

#include "services/db/migrations/migrationscript.h"

QString KktByUserIdMigration::name() const
{
    return QStringLiteral("KktByUserIdMigration");
}

bool KktByUserIdMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE kkt ADD COLUMN fiscal_user_id INTEGER",
        });
}

bool KktByUserIdMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE kkt DROP COLUMN fiscal_user_id"),
        });
}
