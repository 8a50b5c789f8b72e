#include "nplusdiscountmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString NPlusDiscountMigration::name() const
{
    return QStringLiteral("NPlusDiscountMigration");
}

bool NPlusDiscountMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("menu_group")),
            CurrentSchema::createStatement(QStringLiteral("menu_group_rule")),
            "CREATE TABLE IF NOT EXISTS n_plus_one_to_client (uuid TEXT NOT NULL,"
            "discount_uuid TEXT NOT NULL,client_uuid TEXT NOT NULL,total_quantity NUMERIC,"
            "remain_quantity NUMERIC,created_at TEXT NOT NULL,updated_at TEXT,"
            "UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)",
            "ALTER TABLE discount ADD COLUMN menu_group_uuid TEXT;",
            "ALTER TABLE discount ADD COLUMN n_plus_one_quantity NUMERIC;",
            "ALTER TABLE discount ADD COLUMN is_to_all BOOLEAN;",
            "ALTER TABLE discount ADD COLUMN reward_is_to_all BOOLEAN;",
            "ALTER TABLE discount ADD COLUMN reward_menu_group_uuid TEXT;",
            "ALTER TABLE discount ADD COLUMN uuid TEXT;",
            MigrationScript::resetLastUpdate(),
        });
}

bool NPlusDiscountMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE discount DROP COLUMN menu_group_uuid"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN n_plus_one_quantity"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN is_to_all"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN reward_is_to_all"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN reward_menu_group_uuid"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN uuid"),
            QStringLiteral("DROP TABLE IF EXISTS menu_group"),
            QStringLiteral("DROP TABLE IF EXISTS menu_group_rule"),
            QStringLiteral("DROP TABLE IF EXISTS n_plus_one_to_client"),
        });
}
