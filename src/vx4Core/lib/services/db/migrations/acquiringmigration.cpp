#include "acquiringmigration.h"

#include "services/db/migrations/migrationscript.h"

QString AcquiringMigration::name() const
{
    return QStringLiteral("AcquiringMigration");
}

bool AcquiringMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            " ALTER TABLE acquiring  ADD COLUMN legal_entity_id INTEGER;",
        });
}

bool AcquiringMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE acquiring DROP COLUMN legal_entity_id"),
        });
}
