#include "entities/menucategories.h"

#include "entities/rowreader.h"

const QString MenuCategories::TABLE_NAME = QStringLiteral("menu_category");

void MenuCategories::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    parent_id = row["parent_id"].toInt();
    name = row["name"].toString();
    image = row["image"].toString();
    icon = row["icon"].toString();
    icon_color = row["icon_color"].toString();
    background_color = row["background_color"].toString();
    sort_position = row["sort_position"].toInt();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
