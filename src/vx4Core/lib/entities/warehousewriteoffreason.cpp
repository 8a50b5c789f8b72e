#include "entities/warehousewriteoffreason.h"

#include "entities/rowreader.h"

const QString WarehouseWriteoffReason::TABLE_NAME = QStringLiteral("warehouse_writeoff_reason");

void WarehouseWriteoffReason::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    name = row["name"].toString();
    for_writeoff = row["for_writeoff"].toBool();
    for_receipt_item = row["for_receipt_item"].toBool();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
