#include "entities/discountstep.h"

#include "entities/rowreader.h"

const QString DiscountStep::TABLE_NAME = QStringLiteral("discount_step");

void DiscountStep::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    discount_id = row["discount_id"].toInt();
    step = row["step"].toInt();
    percent = row["percent"].toInt();
    up_amount = row["up_amount"].toInt();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
}
