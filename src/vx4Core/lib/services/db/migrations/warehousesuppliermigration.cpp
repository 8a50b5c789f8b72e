#include "warehousesuppliermigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString WarehouseSupplierMigration::name() const
{
    return QStringLiteral("WarehouseSupplierMigration");
}

bool WarehouseSupplierMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("supplier")),
            MigrationScript::resetLastUpdate(),
        });
}

bool WarehouseSupplierMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS supplier"),
        });
}
