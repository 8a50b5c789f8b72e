#include "printtaskmigration.h"

#include "services/db/migrations/migrationscript.h"

QString PrintTaskMigration::name() const
{
    return QStringLiteral("PrintTaskMigration");
}

bool PrintTaskMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "CREATE TABLE IF NOT EXISTS printer_task (uuid TEXT PRIMARY KEY,"
            "name TEXT NOT NULL,body TEXT NOT NULL,error_message TEXT,"
            "is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,"
            "created_at INTEGER NOT NULL,updated_at INTEGER,"
            "UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)",
        });
}

bool PrintTaskMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name()).down({});
}
