#pragma once

#include "entities/baseentity.h"

// One choice that a recipe change offers, with its price and step rules.
class RecipeChangeTo : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int recipe_change_id = 0;
    int nomenclature_recipe_id = 0;
    int nomenclature_id = 0;
    double step_quantity = 0.0;
    int step_max = 0;
    int step_min = 0;
    bool is_sub_free = false;
    bool is_active = true;
    int price = 0;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
