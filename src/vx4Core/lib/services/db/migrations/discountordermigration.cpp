#include "discountordermigration.h"

#include "services/db/migrations/migrationscript.h"

QString DiscountOrderMigration::name() const
{
    return QStringLiteral("DiscountOrderMigration");
}

bool DiscountOrderMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `order` ADD COLUMN discount_id INTEGER;",
            "ALTER TABLE `order` ADD COLUMN discount_base_percent INTEGER;",
            "ALTER TABLE `order` ADD COLUMN discount_base_sum INTEGER;",
            MigrationScript::resetLastUpdate(),
        });
}

bool DiscountOrderMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_id"),
            QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_base_percent"),
            QStringLiteral("ALTER TABLE `order` DROP COLUMN discount_base_sum"),
        });
}
