#include "discountreplenishmenwithexpensemigration.h"

#include "services/db/migrations/migrationscript.h"

QString DiscountReplenishmenWithExpenseMigration::name() const
{
    return QStringLiteral("DiscountReplenishmentWithExpenseMigration");
}

bool DiscountReplenishmenWithExpenseMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `discount` ADD COLUMN is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE",
        });
}

bool DiscountReplenishmenWithExpenseMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `discount` DROP COLUMN is_replenishment_with_expense_bonus;"),
        });
}
