#include "barcodetruesignmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString BarcodeTruesignMigration::name() const
{
    return QStringLiteral("BarcodeTruesignMigration");
}

bool BarcodeTruesignMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("barcode_truesign_remain")),
            "ALTER TABLE `barcode` ADD COLUMN menu_uuid TEXT;",
            "ALTER TABLE `barcode` ADD COLUMN nomenclature_uuid TEXT;",
            "ALTER TABLE `barcode` ADD COLUMN comment TEXT;",
            "ALTER TABLE `barcode` ADD COLUMN is_main BOOLEAN;",
            "ALTER TABLE `barcode` ADD COLUMN from_truesign BOOLEAN;",
            "ALTER TABLE `barcode` ADD COLUMN created_by INTEGER;",
            MigrationScript::resetLastUpdate(),
        });
}

bool BarcodeTruesignMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS barcode_truesign_remain"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN menu_uuid"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN nomenclature_uuid"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN comment"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN is_main"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN from_truesign"),
            QStringLiteral("ALTER TABLE `barcode` DROP COLUMN created_by"),
        });
}
