#include "receiptitemminpricemigration.h"

#include "services/db/migrations/migrationscript.h"

QString ReceiptItemMinPriceMigration::name() const
{
    return QStringLiteral("ReceiptItemMinPriceMigration");
}

bool ReceiptItemMinPriceMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE receipt_item ADD COLUMN min_price INTEGER DEFAULT 0;",
            "ALTER TABLE menu DROP COLUMN min_price;",
        });
}

bool ReceiptItemMinPriceMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE receipt_item DROP COLUMN min_price"),
            QStringLiteral("ALTER TABLE menu ADD COLUMN min_price NUMERIC"),
        });
}
