#pragma once

#include "entities/baseentity.h"

// One recipe of a nomenclature article, with its price and sizes.
class Recipe : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    int nomenclature_id = 0;
    int recipe_size_id = 0;
    bool is_default = false;
    QString name;
    int price = 0;
    double quantity = 0.0;
    double active_from = 0.0;
    double active_to = 0.0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    double quantity_in = 0.0;
    double min_quantity_in = 0.0;
    double step_quantity_in = 0.0;
    QString process_description;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
