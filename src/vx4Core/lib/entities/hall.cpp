#include "entities/hall.h"

#include "entities/rowreader.h"

const QString Hall::TABLE_NAME = QStringLiteral("hall");

void Hall::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    name = row["name"].toString();
}
