#include "recipechangesizestepqtymigration.h"

#include "services/db/migrations/migrationscript.h"

QString RecipeChangeSizeStepQtyMigration::name() const
{
    return QStringLiteral("RecipeChangeSizeStepQtyMigration");
}

bool RecipeChangeSizeStepQtyMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `recipe_change_to_size` ADD COLUMN step_quantity NUMERIC;",
            "ALTER TABLE `n_plus_one_to_client` ADD COLUMN deleted_at TEXT;",
            "ALTER TABLE `receipt` ADD COLUMN return_uuid TEXT;",
            MigrationScript::resetLastUpdate(),
        });
}

bool RecipeChangeSizeStepQtyMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `recipe_change_to_size` DROP COLUMN step_quantity"),
            QStringLiteral("ALTER TABLE `n_plus_one_to_client` DROP COLUMN deleted_at"),
            QStringLiteral("ALTER TABLE `receipt` DROP COLUMN return_uuid"),
        });
}
