#include "entities/paymenttype.h"

#include "entities/rowreader.h"

const QString PaymentType::TABLE_NAME = QStringLiteral("payment_type");

void PaymentType::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    type = row["type"].toString();
    name = row["name"].toString();
    is_fiscal = row["is_fiscal"].toBool();
    is_active = row["is_active"].toBool();
    icon = row["icon"].toString();
    image = row["image"].toString();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
