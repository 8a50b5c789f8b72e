#include "mqttsyncmigration.h"

#include "services/db/migrations/migrationscript.h"

QString MqttSyncMigration::name() const
{
    return QStringLiteral("MqttSyncMigration");
}

bool MqttSyncMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "CREATE TABLE IF NOT EXISTS mqtt_sync (uuid TEXT NOT NULL,"
            "entity_uuid TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,"
            "is_sync NUMERIC NOT NULL)",
        });
}

bool MqttSyncMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS mqtt_sync"),
        });
}
