#include "schemacleanupmigration.h"

#include "services/db/migrations/migrationscript.h"
#include "shared/logging.h"

QString SchemaCleanupMigration::name() const
{
    return QStringLiteral("SchemaCleanupMigration");
}

bool SchemaCleanupMigration::up(const QSqlDatabase &db)
{
    MigrationScript script(db, VX_MIGRATION_SITE, name());
    script.logStep("up start");
    if (!MigrationScript::columnExists(script.query(), QStringLiteral("discount"),
                                       QStringLiteral("uuid"))) {
        VX_WARNING("[DB] op=migrate msg=SchemaCleanupMigration repair=discount.uuid");
        if (!script.exec("ALTER TABLE discount ADD COLUMN uuid TEXT")
            || !script.exec(MigrationScript::resetLastUpdate()))
            return false;
    }
    if (!script.exec("DROP TABLE IF EXISTS mqtt_sync"))
        return false;
    if (MigrationScript::columnExists(script.query(), QStringLiteral("menu"),
                                      QStringLiteral("is_mod"))
        && !script.exec("ALTER TABLE menu DROP COLUMN is_mod"))
        return false;
    script.logStep("up end");
    return true;
}

bool SchemaCleanupMigration::down(const QSqlDatabase &)
{
    // What up repaired or removed is not put back.
    VX_DEBUG("[DB] op=migrate msg=SchemaCleanupMigration:down noop");
    return true;
}
