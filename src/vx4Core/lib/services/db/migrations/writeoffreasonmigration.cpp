#include "writeoffreasonmigration.h"

#include "services/db/migrations/migrationscript.h"

QString WriteoffReasonMigration::name() const
{
    return QStringLiteral("WriteoffReasonMigration");
}

bool WriteoffReasonMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE warehouse_writeoff_reason ADD COLUMN uuid TEXT;",
            "ALTER TABLE warehouse_writeoff_reason ADD COLUMN for_writeoff BOOLEAN DEFAULT 1;",
            "ALTER TABLE warehouse_writeoff_reason ADD COLUMN for_receipt_item BOOLEAN DEFAULT 0;",
            "ALTER TABLE receipt_item ADD COLUMN warehouse_writeoff_reason_uuid TEXT DEFAULT NULL;",
            "ALTER TABLE receipt_item DROP COLUMN deleted_reason;",
            MigrationScript::resetLastUpdate(),
        });
}

bool WriteoffReasonMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN uuid;"),
            QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN for_writeoff;"),
            QStringLiteral("ALTER TABLE warehouse_writeoff_reason DROP COLUMN for_receipt_item;"),
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN warehouse_writeoff_reason_uuid;"),
            QStringLiteral("ALTER TABLE receipt_item ADD COLUMN deleted_reason TEXT;"),
        });
}
