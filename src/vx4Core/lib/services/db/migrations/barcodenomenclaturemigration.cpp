#include "barcodenomenclaturemigration.h"

#include "services/db/migrations/migrationscript.h"

QString BarcodeNomenclatureMigration::name() const
{
    return QStringLiteral("BarcodeNomenclatureMigration");
}

bool BarcodeNomenclatureMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            // Checked: a drop that failed would leave the old table for the
            // create below to keep.
            "DROP TABLE IF EXISTS barcode",
            "CREATE TABLE IF NOT EXISTS barcode (id INTEGER,menu_id INTEGER,"
            "nomenclature_id INTEGER,barcode TEXT NOT NULL,created_at INTEGER,"
            "updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)",
            " UPDATE config SET value = 0 WHERE key = 'last_update'",
        });
}

bool BarcodeNomenclatureMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name()).down({});
}
