#include "orderdeliverymigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString OrderDeliveryMigration::name() const
{
    return QStringLiteral("OrderDeliveryMigration");
}

bool OrderDeliveryMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("order_delivery")),
            "ALTER TABLE `order` ADD COLUMN source TEXT DEFAULT 'local';",
            "ALTER TABLE `order` ADD COLUMN source_type TEXT DEFAULT 'self';",
        });
}

bool OrderDeliveryMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS order_delivery"),
            QStringLiteral("ALTER TABLE `order` DROP COLUMN source"),
            QStringLiteral("ALTER TABLE `order` DROP COLUMN source_type"),
        });
}
