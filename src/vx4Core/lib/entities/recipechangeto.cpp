#include "entities/recipechangeto.h"

#include "entities/rowreader.h"

const QString RecipeChangeTo::TABLE_NAME = QStringLiteral("recipe_change_to");

void RecipeChangeTo::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    recipe_change_id = row["recipe_change_id"].toInt();
    nomenclature_recipe_id = row["nomenclature_recipe_id"].toInt();
    nomenclature_id = row["nomenclature_id"].toInt();
    step_quantity = row["step_quantity"].toDouble();
    step_max = row["step_max"].toInt();
    step_min = row["step_min"].toInt();
    is_sub_free = row["is_sub_free"].toBool();
    price = row["price"].toInt();
    sort_position = row["sort_position"].toInt();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
    // Only a stored value switches it off: NULL or no column means active.
    const QVariant active = row["is_active"];
    is_active = active.isNull() || active.toBool();
}
