#include "discountparentitemmigration.h"

#include "services/db/migrations/migrationscript.h"

QString DiscountParentItemMigration::name() const
{
    return QStringLiteral("DiscountParentItemMigration");
}

bool DiscountParentItemMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE receipt_item ADD COLUMN discount_parent_receipt_item_uuid TEXT",
            "ALTER TABLE receipt_item ADD COLUMN discount_uuid TEXT",
            " UPDATE config SET value = 0 WHERE key = 'last_update'",
        });
}

bool DiscountParentItemMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN discount_parent_receipt_item_uuid"),
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN discount_uuid"),
        });
}
