#include "departmentscolormigration.h"

#include "services/db/migrations/migrationscript.h"

QString DepartmentsColorMigration::name() const
{
    return QStringLiteral("DepartmentsColorMigration");
}

bool DepartmentsColorMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE department ADD COLUMN color TEXT;",
        });
}

bool DepartmentsColorMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE department DROP COLUMN color"),
        });
}
