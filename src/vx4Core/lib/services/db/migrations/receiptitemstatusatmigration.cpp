#include "receiptitemstatusatmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString ReceiptItemStatusAtMigration::name() const
{
    return QStringLiteral("ReceiptItemStatusAtMigration");
}

bool ReceiptItemStatusAtMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("receipt_item_status_at")),
        });
}

bool ReceiptItemStatusAtMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS receipt_item_status_at"),
        });
}
