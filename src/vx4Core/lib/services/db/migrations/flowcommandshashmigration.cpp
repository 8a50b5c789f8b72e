#include "flowcommandshashmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString FlowCommandsHashMigration::name() const
{
    return QStringLiteral("FlowCommandsHashMigration");
}

bool FlowCommandsHashMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("flow_commands_hash")),
        });
}

bool FlowCommandsHashMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS flow_commands_hash"),
        });
}
