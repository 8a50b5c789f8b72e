#include "entities/legalentity.h"

#include "entities/rowreader.h"

const QString LegalEntity::TABLE_NAME = QStringLiteral("legal_entity");

void LegalEntity::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    parent_id = row["parent_id"].toInt();
    type = row["type"].toString();
    taxation = row["taxation"].toString();
    name = row["name"].toString();
    reverse_name = row["reverse_name"].toString();
    inn = row["inn"].toString();
    kpp = row["kpp"].toString();
    legal_address = row["legal_address"].toString();
    post_address = row["post_address"].toString();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
