#include "entities/table.h"

#include "entities/rowreader.h"

const QString Table::TABLE_NAME = QStringLiteral("table");

void Table::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    hall_uuid = row["hall_uuid"].toString();
    name = row["name"].toString();
    x = row["x"].toDouble();
    y = row["y"].toDouble();
    width = row["width"].toDouble();
    height = row["height"].toDouble();
    shape = row["shape"].toString();
    max_guests = row["max_guests"].toInt();
}
