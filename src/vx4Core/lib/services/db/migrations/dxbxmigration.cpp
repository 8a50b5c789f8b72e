#include "dxbxmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString DxbxMigration::name() const
{
    return QStringLiteral("DxbxMigration");
}

bool DxbxMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("docs_in_box")),
            " ALTER TABLE receipt_item ADD COLUMN egais_status TEXT; ",
            " ALTER TABLE receipt_item ADD COLUMN egais_description TEXT;",
        });
}

bool DxbxMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS docs_in_box"),
        });
}
