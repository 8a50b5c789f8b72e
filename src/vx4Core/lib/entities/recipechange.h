#pragma once

#include "entities/baseentity.h"

// One possible change of a recipe: a modifier slot of a modifier group.
class RecipeChange : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    int recipe_change_group_id = 0;
    int nomenclature_recipe_id = 0;
    int nomenclature_id = 0;
    bool is_required = false;
    bool is_multiple = false;
    bool is_active = true;
    int max_steps = 0;
    QString name;
    QString type;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
