#include "receiptitemnomenclatureuuid.h"

#include "services/db/migrations/migrationscript.h"

QString ReceiptItemNomenclatureUuid::name() const
{
    return QStringLiteral("ReceiptItemNomenclatureUuid");
}

bool ReceiptItemNomenclatureUuid::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE receipt_item ADD COLUMN nomenclature_uuid TEXT;",
        });
}

bool ReceiptItemNomenclatureUuid::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .downChecked({"ALTER TABLE receipt_item DROP COLUMN nomenclature_uuid;"});
}
