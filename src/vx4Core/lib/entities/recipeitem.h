#pragma once

#include "entities/baseentity.h"

// One ingredient line of a recipe.
class RecipeItem : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int recipe_id = 0;
    int nomenclature_id = 0;
    int nomenclature_recipe_id = 0;
    double quantity_writeoff = 0.0;
    double quantity_gross = 0.0;
    double quantity_net = 0.0;
    double cold_percent = 0.0;
    double hot_percent = 0.0;
    double quantity = 0.0;
    bool can_remove = false;
    bool can_modified = false;
    double min_quantity = 0.0;
    double max_quantity = 0.0;
    QString prepare_description;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
