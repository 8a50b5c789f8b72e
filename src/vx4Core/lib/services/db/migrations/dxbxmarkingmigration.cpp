#include "dxbxmarkingmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString DxbxMarkingMigration::name() const
{
    return QStringLiteral("DxbxMarkingMigration");
}

bool DxbxMarkingMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("docs_in_box_marking")),
        });
}

bool DxbxMarkingMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS docs_in_box_marking"),
        });
}
