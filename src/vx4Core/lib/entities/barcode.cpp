#include "entities/barcode.h"

#include "entities/rowreader.h"

const QString Barcode::TABLE_NAME = QStringLiteral("barcode");

void Barcode::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    menu_id = row["menu_id"].toInt();
    barcode = row["barcode"].toByteArray();
    recipe_uuid = row["recipe_uuid"].toString();
    created_at = row["created_at"].toULongLong();
    updated_at = row["updated_at"].toULongLong();
    deleted_at = row["deleted_at"].toULongLong();
}
