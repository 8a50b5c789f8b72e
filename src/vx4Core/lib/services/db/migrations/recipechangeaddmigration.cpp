#include "recipechangeaddmigration.h"

#include "services/db/migrations/migrationscript.h"

QString RecipeChangeAddMigration::name() const
{
    return QStringLiteral("RecipeChangeAddMigration");
}

bool RecipeChangeAddMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `receipt_item_recipe_change` ADD COLUMN removed_nomenclature_uuid TEXT;",
            "ALTER TABLE `receipt_item_recipe_change` ADD COLUMN removed_nomenclature_recipe_uuid TEXT;",
            "ALTER TABLE `receipt_item_recipe_change` ADD COLUMN is_removed BOOLEAN DEFAULT 0;",
            "ALTER TABLE `receipt_item_recipe_change` ADD COLUMN step_quantity NUMERIC;",
            "ALTER TABLE `recipe_item` ADD COLUMN can_remove BOOLEAN DEFAULT 0;",
            "ALTER TABLE `recipe_item` ADD COLUMN nomenclature_recipe_id INTEGER;",
            "ALTER TABLE `recipe_change` ADD COLUMN max_steps INTEGER;",
        });
}

bool RecipeChangeAddMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN removed_nomenclature_uuid"),
            QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN removed_nomenclature_recipe_uuid"),
            QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN is_removed"),
            QStringLiteral("ALTER TABLE `receipt_item_recipe_change` DROP COLUMN step_quantity"),
            QStringLiteral("ALTER TABLE `recipe_item` DROP COLUMN can_remove"),
            QStringLiteral("ALTER TABLE `recipe_item` DROP COLUMN nomenclature_recipe_id"),
            QStringLiteral("ALTER TABLE `recipe_change` DROP COLUMN max_steps"),
        });
}
