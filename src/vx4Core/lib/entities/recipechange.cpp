#include "entities/recipechange.h"

#include "entities/rowreader.h"

const QString RecipeChange::TABLE_NAME = QStringLiteral("recipe_change");

void RecipeChange::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    recipe_change_group_id = row["recipe_change_group_id"].toInt();
    nomenclature_recipe_id = row["nomenclature_recipe_id"].toInt();
    nomenclature_id = row["nomenclature_id"].toInt();
    is_required = row["is_required"].toBool();
    is_multiple = row["is_multiple"].toBool();
    max_steps = row["max_steps"].toInt();
    name = row["name"].toString();
    type = row["type"].toString();
    sort_position = row["sort_position"].toInt();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
    // Only a stored value switches it off: NULL or no column means active.
    const QVariant active = row["is_active"];
    is_active = active.isNull() || active.toBool();
}
