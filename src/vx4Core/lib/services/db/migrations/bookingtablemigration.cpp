#include "bookingtablemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString BookingTableMigration::name() const
{
    return QStringLiteral("BookingTableMigration");
}

bool BookingTableMigration::up(const QSqlDatabase &db)
{
    // This step's error line has always said "msg=" where the others say "db-error=".
    constexpr auto msgLine = MigrationScript::OnFailure::MsgErrorLine;
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            {QStringLiteral(" ALTER TABLE 'table'  ADD COLUMN uuid TEXT;"), msgLine},
            {QStringLiteral(" ALTER TABLE 'table'  ADD COLUMN hall_uuid TEXT;"), msgLine},
            {QStringLiteral(" ALTER TABLE hall  ADD COLUMN uuid TEXT;"), msgLine},
            {QStringLiteral("ALTER TABLE `table` DROP COLUMN hall_id;"), msgLine},
            {QStringLiteral(" ALTER TABLE discount  ADD COLUMN schedule TEXT;"), msgLine},
            {CurrentSchema::createStatement(QStringLiteral("table_booking")), msgLine},
            {QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS `order_new` (id INTEGER,uuid TEXT NOT NULL,"
                 "shift_uuid TEXT,table_uuid TEXT,number TEXT,status TEXT DEFAULT 'created',"
                 "source TEXT DEFAULT 'local',source_type TEXT DEFAULT 'self',"
                 "is_closed INTEGER DEFAULT 0,is_shipped INTEGER DEFAULT 0,"
                 "is_printed_predcheck INTEGER DEFAULT 0,is_delivery INTEGER DEFAULT 0,"
                 "is_paid INTEGER DEFAULT 0,comment TEXT,client_uuid TEXT,number_guests INTEGER,"
                 "discount_id INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,"
                 "created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,"
                 "deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)"),
             msgLine},
            {QStringLiteral(
                 " INSERT INTO `order_new` SELECT  id, uuid, shift_uuid, '' as table_uuid, number,"
                 " status, source, source_type, is_closed, is_shipped, is_printed_predcheck,"
                 " is_delivery, is_paid, comment, client_uuid, number_guests, discount_id,"
                 " discount_base_percent, discount_base_sum, created_by, created_at, closed_at,"
                 " updated_at, deleted_at FROM `order`;"),
             msgLine},
            {QStringLiteral(" DROP TABLE `order`;"), msgLine},
            {QStringLiteral(" ALTER TABLE `order_new` RENAME TO `order`;"), msgLine},
            {CurrentSchema::createStatement(QStringLiteral("table_booking_to_table")), msgLine},
            {MigrationScript::resetLastUpdate(), msgLine},
        });
}

bool BookingTableMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS `table_booking`"),
            QStringLiteral("DROP TABLE IF EXISTS `table_booking_to_table`"),
            QStringLiteral("ALTER TABLE 'table' DROP COLUMN uuid"),
            QStringLiteral("ALTER TABLE 'table' DROP COLUMN hall_uuid"),
            QStringLiteral("ALTER TABLE hall DROP COLUMN uuid"),
        });
}
