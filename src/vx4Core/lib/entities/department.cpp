#include "entities/department.h"

#include "entities/rowreader.h"

const QString Department::TABLE_NAME = QStringLiteral("department");

void Department::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    name = row["name"].toString();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
