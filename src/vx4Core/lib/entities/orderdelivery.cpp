#include "entities/orderdelivery.h"

#include "entities/rowreader.h"

const QString OrderDelivery::TABLE_NAME = QStringLiteral("order_delivery");

void OrderDelivery::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    order_uuid = row["order_uuid"].toString();
    courier_arivment_at = row["courier_arivment_at"].toULongLong();
    additional_phone_numbers = row["additional_phone_numbers"].toString();
    client_name = row["client_name"].toString();
    phone_number = row["phone_number"].toString();
    pickup_code = row["pickup_code"].toString();
    real_phone_number = row["real_phone_number"].toString();
    created_at = row["created_at"].toULongLong();
    updated_at = row["updated_at"].toULongLong();
    deleted_at = row["deleted_at"].toULongLong();
}
