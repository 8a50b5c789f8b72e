#include "updatedbysyncmigration.h"

#include "services/db/migrations/migrationscript.h"

QString UpdatedBySyncMigration::name() const
{
    return QStringLiteral("UpdatedBySyncMigration");
}

bool UpdatedBySyncMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            " CREATE TABLE IF NOT EXISTS sync_rename ( id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " uuid TEXT NOT NULL, entity_uuid TEXT NOT NULL, name TEXT NOT NULL,"
            " body TEXT NOT NULL, is_sync NUMERIC NOT NULL, updated_by INTEGER,"
            " updated_at INTEGER );",
            " INSERT INTO sync_rename (uuid, entity_uuid, name, body, is_sync) SELECT uuid,"
            " entity_uuid, name, body, is_sync FROM sync; ",
            " DROP TABLE sync;",
            " ALTER TABLE sync_rename RENAME TO sync; ",
        });
}

bool UpdatedBySyncMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name()).down({});
}
