#include "entities/recipe.h"

#include "entities/rowreader.h"

const QString Recipe::TABLE_NAME = QStringLiteral("recipe");

void Recipe::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    nomenclature_id = row["nomenclature_id"].toInt();
    recipe_size_id = row["recipe_size_id"].toInt();
    is_default = row["is_default"].toBool();
    name = row["name"].toString();
    price = row["price"].toInt();
    quantity = row["quantity"].toDouble();
    active_from = row["active_from"].toDouble();
    active_to = row["active_to"].toDouble();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
    quantity_in = row["quantity_in"].toDouble();
    min_quantity_in = row["min_quantity_in"].toDouble();
    step_quantity_in = row["step_quantity_in"].toDouble();
    process_description = row["process_description"].toString();
}
