#pragma once

#include <QJsonObject>
#include <QSqlQuery>
#include <QString>

// One menu position as the reward of one N+1 discount, while an order is open.
class RewardsItemRow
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
    bool is_mod = false;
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
    int count = 0;
    int system_code = 0;
    int kkt_payment_object_id = 0;
    int count_recipe = 0;
    QString sale_specification;
    QString type;
    double keg_quantity = 0.0;
    double keg_used_quantity = 0.0;
    bool is_favorite = false;
    bool is_stopped = false;
    QString stopped_comment;
    int rewards_discount_id = 0; // the N+1 discount whose reward this is
    QString group_name_buy;      // its buy group, for the caption only
    QString group_name_reward;   // its reward group: the grouping key
    QString discount_name;
    bool have_discount = false;
    bool have_rewards = false;
    double n_plus_one_quantity = 0.0; // how many must be bought
    int percent = 0;
    int sum = 0;
    QString group_uuid_buy; // the discount's own uuid for a direct attachment
    bool is_to_all = false; // the bought side covers every position

    void fromQuery(const QSqlQuery &query);
    QJsonObject toJson() const;
};
