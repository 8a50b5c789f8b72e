#include "warehousemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString WarehouseMigration::name() const
{
    return QStringLiteral("WarehouseMigration");
}

bool WarehouseMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("warehouse")),
            CurrentSchema::createStatement(QStringLiteral("warehouse_remaining")),
            "CREATE TABLE IF NOT EXISTS warehouse_writeoff_reason (id INTEGER,name TEXT,"
            "created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,"
            "UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)",
            CurrentSchema::createStatement(QStringLiteral("http_sync")),
            CurrentSchema::createStatement(QStringLiteral("nomenclature_category")),
            CurrentSchema::createStatement(QStringLiteral("nomenclature_packaging")),
            MigrationScript::resetLastUpdate(),
            "ALTER TABLE nomenclature ADD COLUMN base_price INTEGER;",
        });
}

bool WarehouseMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS warehouse"),
            QStringLiteral("DROP TABLE IF EXISTS warehouse_remaining"),
            QStringLiteral("DROP TABLE IF EXISTS warehouse_writeoff_reason"),
            QStringLiteral("DROP TABLE IF EXISTS nomenclature_category"),
            QStringLiteral("DROP TABLE IF EXISTS nomenclature_packaging"),
            QStringLiteral("DROP TABLE IF EXISTS http_sync"),
        });
}
