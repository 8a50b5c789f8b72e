#include "sortmenucategoriesmigration.h"

#include "services/db/migrations/migrationscript.h"

QString SortMenuCategoriesMigration::name() const
{
    return QStringLiteral("SortMenuCategoriesMigration");
}

bool SortMenuCategoriesMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            " ALTER TABLE menu_category  ADD COLUMN sort_position INTEGER;",
        });
}

bool SortMenuCategoriesMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE menu_category DROP COLUMN sort_position"),
        });
}
