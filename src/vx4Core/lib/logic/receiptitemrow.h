#pragma once

#include <QJsonArray>
#include <QSqlQuery>
#include <QString>

// One line of the screen listing an order's items: a receipt item, or a group
// of like items when the terminal groups them.
class ReceiptItemRow
{
public:
    int id = 0;
    QString uuid;
    QString order_uuid;
    QString receipt_uuid;
    int menu_id = 0;
    int menu_price = 0;
    int price = 0; // grouped: the group's total over its quantity, truncated
    int min_price = 0;
    int discount_id = 0;
    int discount_amount = 0;
    int group_discount_receipt = 0;
    double quantity = 0.0; // one item's quantity; the group's is group_quantity
    int expense_bonus = 0;
    int total_price = 0;
    QString comment;
    int replenishment_bonus = 0;
    QString warehouse_writeoff_reason_uuid;
    int recipe_id = 0;
    int recipe_price = 0;
    QString recipe_name;
    bool in_work = false;
    int discount_base_percent = 0;
    int discount_base_sum = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString markcode; // stored as Base64
    QString egais_status;
    QString egais_description;
    QString rr_status;
    QString rr_description;
    QString lmchz_status;
    QString lmchz_description;
    QString oism_status;
    QString oism_description;
    QString tspiot_status;
    QString tspiot_description;
    QString status; // preparation status
    bool is_free_price = false;
    QString name;
    QString image;
    QString icon;
    QString icon_color;
    bool is_bulk = false;
    QString measurement;
    QString description;
    QString allergens;
    QString fat;
    QString compound;
    QString protein;
    QString carbohydrate;
    QString kilocalories;
    QString legal_entity_uuid;
    double group_quantity = 0.0;
    double total_by_menu_id = 0.0; // live items of the menu position in the whole order
    bool is_recipe_change = false;
    bool is_have_mod = false;
    int count_ready_items = 0;
    int count_preparing_items = 0;
    int count_pending_items = 0;
    QString sale_specification;
    QJsonArray uuids_array; // grouped: the group's item uuids by creation
    QJsonArray modifiers;
    int kpo_system_code = 0;
    bool is_mark = false;
    bool is_keg = false;
    bool is_strong_alcohol = false;
    bool is_light_alcohol = false;
    bool is_horeca = false; // of the point configuration
    bool is_stopped = false;
    float max_discount_percent = 0.0f;
    bool is_promo = false;           // its discount is an N+1 promotion
    bool menu_have_discount = false; // its position takes part in an N+1 promotion

    // Reads the row and computes the marks; modifiers and is_horeca are the
    // view read's to fill.
    void fromQuery(const QSqlQuery &query);
};
