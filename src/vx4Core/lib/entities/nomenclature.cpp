#include "entities/nomenclature.h"

#include "entities/rowreader.h"

const QString Nomenclature::TABLE_NAME = QStringLiteral("nomenclature");

void Nomenclature::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    uuid = row["uuid"].toString();
    category_id = row["category_id"].toInt();
    type = row["type"].toString();
    name = row["name"].toString();
    sale_specification = row["sale_specification"].toString();
    default_quantity_gross = row["default_quantity_gross"].toInt();
    default_quantity_net = row["default_quantity_net"].toInt();
    default_quantity = row["default_quantity"].toInt();
    default_quantity_writeoff = row["default_quantity_writeoff"].toInt();
    default_cold_percent = row["default_cold_percent"].toInt();
    default_hot_percent = row["default_hot_percent"].toInt();
    description = row["description"].toString();
    compound = row["compound"].toString();
    allergens = row["allergens"].toString();
    carbohydrate = row["carbohydrate"].toDouble();
    fat = row["fat"].toDouble();
    protein = row["protein"].toDouble();
    kilocalories = row["kilocalories"].toDouble();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
    image = row["image"].toString();
    measurement = row["measurement"].toString();
    measurement_code = row["measurement_code"].toString();
}

bool Nomenclature::isKeg() const
{
    return sale_specification == SaleSpecification::KEG_ALCOHOL
        || sale_specification == SaleSpecification::KEG_NON_ALCOHOL;
}

bool Nomenclature::isAlcohol() const
{
    return sale_specification == SaleSpecification::KEG_ALCOHOL || isStrongAlcohol()
        || isLightAlcohol();
}
