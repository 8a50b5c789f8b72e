#include "remotetaskmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString RemoteTaskMigration::name() const
{
    return QStringLiteral("RemoteTaskMigration");
}

bool RemoteTaskMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE kkt_task RENAME TO kkt_task_raw",
            "ALTER TABLE kkt_task_raw ADD COLUMN kkt_task_uuid TEXT",
            "ALTER TABLE kkt ADD COLUMN shift_state TEXT",
            CurrentSchema::createStatement(QStringLiteral("kkt_task")),
        });
}

bool RemoteTaskMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE kkt DROP COLUMN shift_state"),
            QStringLiteral("DROP TABLE IF EXISTS kkt_task"),
            QStringLiteral("ALTER TABLE kkt_task_raw DROP COLUMN kkt_task_uuid"),
            QStringLiteral("ALTER TABLE kkt_task_raw RENAME TO kkt_task"),
        });
}
