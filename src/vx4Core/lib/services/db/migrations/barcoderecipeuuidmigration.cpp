#include "barcoderecipeuuidmigration.h"

#include "services/db/migrations/migrationscript.h"

QString BarcodeRecipeUuidMigration::name() const
{
    return QStringLiteral("BarcodeRecipeUuidMigration");
}

bool BarcodeRecipeUuidMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE barcode ADD COLUMN recipe_uuid TEXT;",
            MigrationScript::resetLastUpdate(),
        });
}

bool BarcodeRecipeUuidMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE barcode DROP COLUMN recipe_uuid"),
        });
}
