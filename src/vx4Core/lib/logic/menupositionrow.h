#pragma once

#include <QSqlQuery>
#include <QString>

// The columns the menu and reward views show of one menu position while an
// order is open; the view rows add their N+1 facts.
class MenuPositionRow
{
public:
    int id = 0;
    QString uuid;
    int category_id = 0;
    QString legal_entity_uuid;
    QString name;
    QString vat;
    QString taxation;
    int price = 0;
    bool is_bulk = false;
    bool is_active = false;
    bool is_mod = false;        // modifiers can be chosen
    bool is_free_price = false;
    int sort_position = 0;
    int department_id = 0;
    QString image;
    QString icon;
    QString icon_color;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;
    QString measurement;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0.0;
    double fat = 0.0;
    double protein = 0.0;
    double kilocalories = 0.0;
    int count = 0;              // items of the open order for this position
    int system_code = 0;        // of its fiscal payment object
    int kkt_payment_object_id = 0;
    int count_recipe = 0;
    QString sale_specification;
    QString type;               // of its nomenclature
    double keg_quantity = 0.0;  // over its kegs standing on taps
    double keg_used_quantity = 0.0;
    bool is_favorite = false;
    bool is_stopped = false;
    QString stopped_comment;

    void fromQuery(const QSqlQuery &query);
};
