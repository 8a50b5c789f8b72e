#include "entities/orderstatus.h"

#include "entities/rowreader.h"

const QString OrderStatus::TABLE_NAME = QStringLiteral("order_status");

void OrderStatus::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    name = row["name"].toString();
    title = row["title"].toString();
    color = row["color"].toString();
    is_active = row["is_active"].toBool();
    created_at = row["created_at"].toULongLong();
    updated_at = row["updated_at"].toULongLong();
}
