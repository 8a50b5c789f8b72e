#pragma once

#include <QJsonArray>
#include <QString>

// One group of the reward picker: the rewards sharing a reward-group name,
// captioned by the discount of the group's first row.
class RewardsRow
{
public:
    QString caption;
    QJsonArray items; // RewardsItemRow::toJson of each row, in row order
    int rewardDiscountId = 0;
    QString groupUuidBuy;
    double nPlusOneQuantity = 0.0;
    bool isToAll = false;
};
