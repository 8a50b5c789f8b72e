#pragma once

#include "entities/baseentity.h"
#include "constants/goodsconstants.h"

// The article behind a menu position: a product or a dish made by a recipe,
// with the sale kind that tells kegs, alcohol and cigarettes apart.
class Nomenclature : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    int category_id = 0;
    QString type;
    QString name;
    QString sale_specification;
    int default_quantity_gross = 0;
    int default_quantity_net = 0;
    int default_quantity = 0;
    int default_quantity_writeoff = 0;
    int default_cold_percent = 0;
    int default_hot_percent = 0;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0.0;
    double fat = 0.0;
    double protein = 0.0;
    double kilocalories = 0.0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString image;
    QString measurement;
    QString measurement_code;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }

    // Exact, case-sensitive tests of sale_specification.
    bool isKeg() const;
    bool isAlcohol() const;
    bool isLightAlcohol() const { return sale_specification == SaleSpecification::LIGHT_ALCOHOL; }
    bool isStrongAlcohol() const { return sale_specification == SaleSpecification::STRONG_ALCOHOL; }
};
