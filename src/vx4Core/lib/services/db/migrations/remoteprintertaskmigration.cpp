#include "remoteprintertaskmigration.h"

#include "services/db/migrations/migrationscript.h"

QString RemotePrinterTaskMigration::name() const
{
    return QStringLiteral("RemotePrinterTaskMigration");
}

bool RemotePrinterTaskMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE printer_task ADD COLUMN printer_uuid TEXT",
            "ALTER TABLE printer_task ADD COLUMN printer_name TEXT",
            "ALTER TABLE printer_task ADD COLUMN terminal_user_id INTEGER",
            "ALTER TABLE printer_task ADD COLUMN created_terminal_user_id INTEGER",
            "ALTER TABLE printer_task ADD COLUMN status TEXT NOT NULL DEFAULT 'done'",
            "ALTER TABLE printer_task ADD COLUMN attempts INTEGER NOT NULL DEFAULT 1",
            "UPDATE printer_task SET status = CASE WHEN is_completed = 1 THEN 'done' ELSE 'error' END",
        });
}

bool RemotePrinterTaskMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN attempts"),
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN status"),
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN created_terminal_user_id"),
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN terminal_user_id"),
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN printer_name"),
            QStringLiteral("ALTER TABLE printer_task DROP COLUMN printer_uuid"),
        });
}
