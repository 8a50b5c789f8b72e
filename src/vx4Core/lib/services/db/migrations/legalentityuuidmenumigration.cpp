#include "legalentityuuidmenumigration.h"

#include "services/db/migrations/migrationscript.h"

QString LegalEntityUuidMenuMigration::name() const
{
    return QStringLiteral("LegalEntityUuidMenuMigration");
}

bool LegalEntityUuidMenuMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE `menu` ADD COLUMN legal_entity_uuid TEXT;",
            "ALTER TABLE `menu` DROP COLUMN legal_entity_id;",
            "ALTER TABLE `receipt` ADD COLUMN legal_entity_uuid TEXT;",
            "ALTER TABLE `receipt` DROP COLUMN legal_entity_id;",
            MigrationScript::resetLastUpdate(),
        });
}

bool LegalEntityUuidMenuMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE `menu` DROP COLUMN legal_entity_uuid"),
            QStringLiteral("ALTER TABLE `receipt` DROP COLUMN legal_entity_uuid"),
            QStringLiteral("ALTER TABLE `menu` ADD COLUMN legal_entity_id"),
            QStringLiteral("ALTER TABLE `receipt` ADD COLUMN legal_entity_id"),
        });
}
