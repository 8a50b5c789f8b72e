#include "receiptsmanualmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString ReceiptsManualMigration::name() const
{
    return QStringLiteral("ReceiptsManualMigration");
}

bool ReceiptsManualMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            CurrentSchema::createStatement(QStringLiteral("receipt_manual_item")),
            CurrentSchema::createStatement(QStringLiteral("receipt_manual")),
            "ALTER TABLE `receipt_payment` ADD COLUMN slip_text TEXT;",
            "ALTER TABLE `receipt_fiscal` ADD COLUMN receipt_manual_uuid TEXT;",
            MigrationScript::resetLastUpdate(),
        });
}

bool ReceiptsManualMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS receipt_manual_item"),
            QStringLiteral("DROP TABLE IF EXISTS receipt_manual"),
        });
}
