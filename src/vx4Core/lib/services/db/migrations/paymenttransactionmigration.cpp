#include "paymenttransactionmigration.h"

#include "services/db/migrations/migrationscript.h"

QString PaymentTransactionMigration::name() const
{
    return QStringLiteral("PaymentTransactionMigration");
}

bool PaymentTransactionMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE shift_transaction ADD COLUMN payment_type_id INTEGER;",
        });
}

bool PaymentTransactionMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE shift_transaction DROP COLUMN payment_type_id"),
        });
}
