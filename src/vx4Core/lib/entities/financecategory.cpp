#include "entities/financecategory.h"

#include "entities/rowreader.h"

const QString FinanceCategory::TABLE_NAME = QStringLiteral("finance_category");

void FinanceCategory::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    parent_id = row["parent_id"].toInt();
    name = row["name"].toString();
    is_active = row["is_active"].toBool();
    allow_replenishment = row["allow_replenishment"].toBool();
    allow_expense = row["allow_expense"].toBool();
    allow_transfer = row["allow_transfer"].toBool();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
