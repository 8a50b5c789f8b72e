#include "writeoffreceiptitemmigration.h"

#include "services/db/migrations/migrationscript.h"

QString WriteOffReceiptItemMigration::name() const
{
    return QStringLiteral("WriteOffReceiptItemMigration");
}

bool WriteOffReceiptItemMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE receipt_item ADD COLUMN is_writeoff BOOLEAN DEFAULT 0;",
        });
}

bool WriteOffReceiptItemMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN is_writeoff"),
        });
}
