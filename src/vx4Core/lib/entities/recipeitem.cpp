#include "entities/recipeitem.h"

#include "entities/rowreader.h"

const QString RecipeItem::TABLE_NAME = QStringLiteral("recipe_item");

void RecipeItem::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    recipe_id = row["recipe_id"].toInt();
    nomenclature_id = row["nomenclature_id"].toInt();
    nomenclature_recipe_id = row["nomenclature_recipe_id"].toInt();
    quantity_writeoff = row["quantity_writeoff"].toDouble();
    quantity_gross = row["quantity_gross"].toDouble();
    quantity_net = row["quantity_net"].toDouble();
    cold_percent = row["cold_percent"].toDouble();
    hot_percent = row["hot_percent"].toDouble();
    quantity = row["quantity"].toDouble();
    can_remove = row["can_remove"].toBool();
    can_modified = row["can_modified"].toBool();
    min_quantity = row["min_quantity"].toDouble();
    max_quantity = row["max_quantity"].toDouble();
    prepare_description = row["prepare_description"].toString();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}
