#include "menuisagerestrictedmigration.h"

#include "services/db/migrations/migrationscript.h"

QString MenuIsAgeRestrictedMigration::name() const
{
    return QStringLiteral("MenuCheckAdultMigration");
}

bool MenuIsAgeRestrictedMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE menu ADD COLUMN is_age_restricted BOOLEAN DEFAULT 0;",
        });
}

bool MenuIsAgeRestrictedMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE menu DROP COLUMN is_age_restricted;"),
        });
}
