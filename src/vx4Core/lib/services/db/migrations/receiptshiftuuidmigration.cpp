#include "receiptshiftuuidmigration.h"

#include "services/db/migrations/migrationscript.h"

QString ReceiptShiftUuidMigration::name() const
{
    return QStringLiteral("ReceiptShiftUuidMigration");
}

bool ReceiptShiftUuidMigration::up(const QSqlDatabase &db)
{
    // The rebuild's error lines have always said "msg=" where the others say "db-error=".
    constexpr auto msgLine = MigrationScript::OnFailure::MsgErrorLine;
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            {QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS `receipt_new` (id INTEGER, uuid TEXT NOT NULL,"
                 " shift_uuid TEXT, order_uuid TEXT NOT NULL, legal_entity_uuid TEXT,"
                 " taxation TEXT, type TEXT, is_fiscal INTEGER DEFAULT 0,"
                 " is_printed INTEGER DEFAULT 0, is_paid INTEGER DEFAULT 0,"
                 " waiting_correction INTEGER DEFAULT 0, total_amount INTEGER DEFAULT 0,"
                 " reset_amount INTEGER DEFAULT 0, discount_id INTEGER, discount_amount INTEGER,"
                 " discount_base_percent INTEGER, discount_base_sum INTEGER, created_by INTEGER,"
                 " created_at INTEGER, closed_at INTEGER, updated_at INTEGER, deleted_at INTEGER,"
                 " UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)"),
             msgLine},
            {QStringLiteral(
                 " INSERT INTO `receipt_new` SELECT  id, uuid, shift_uuid, order_uuid,"
                 " legal_entity_uuid, taxation, type, is_fiscal, is_printed, is_paid,"
                 " waiting_correction, total_amount, reset_amount, discount_id, discount_amount,"
                 " discount_base_percent, discount_base_sum, created_by, created_at, closed_at,"
                 " updated_at, deleted_at FROM `receipt`;"),
             msgLine},
            {QStringLiteral(" DROP TABLE `receipt`;"), msgLine},
            {QStringLiteral(" ALTER TABLE `receipt_new` RENAME TO `receipt`;"), msgLine},
            MigrationScript::resetLastUpdate(),
        });
}

bool ReceiptShiftUuidMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS `receipt_new`"),
        });
}
