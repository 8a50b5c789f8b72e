#include "nomenclaturescalemigration.h"

#include "services/db/migrations/migrationscript.h"

QString NomenclatureScaleMigration::name() const
{
    return QStringLiteral("NomenclatureScaleMigration");
}

bool NomenclatureScaleMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE nomenclature ADD COLUMN scale_name TEXT",
            "ALTER TABLE nomenclature ADD COLUMN scale_value INTEGER",
        });
}

bool NomenclatureScaleMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE nomenclature DROP COLUMN scale_name"),
            QStringLiteral("ALTER TABLE nomenclature DROP COLUMN scale_value"),
        });
}
