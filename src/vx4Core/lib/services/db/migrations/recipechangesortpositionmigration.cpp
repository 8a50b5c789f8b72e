#include "recipechangesortpositionmigration.h"

#include "services/db/migrations/migrationscript.h"

QString RecipeChangeSortPositionMigration::name() const
{
    return QStringLiteral("RecipeChangeSortPositionMigration");
}

bool RecipeChangeSortPositionMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `recipe_change` ADD COLUMN sort_position INTEGER DEFAULT 0;",
            "ALTER TABLE `recipe_change_to` ADD COLUMN sort_position INTEGER DEFAULT 0;",
        });
}

bool RecipeChangeSortPositionMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `recipe_change` DROP COLUMN sort_position"),
            QStringLiteral("ALTER TABLE `recipe_change_to` DROP COLUMN sort_position"),
        });
}
