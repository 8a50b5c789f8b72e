#pragma once

#include "logic/menupositionrow.h"

#include <QJsonObject>

// One menu position as the reward of one N+1 discount, while an order is open.
class RewardsItemRow : public MenuPositionRow
{
public:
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
