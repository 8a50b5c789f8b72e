#pragma once

#include "logic/rewardsitemrow.h"
#include "logic/rewardsrow.h"

#include <QFuture>
#include <QList>
#include <QString>

// The menu positions that N+1 promotions give as rewards, grouped as the
// reward picker shows them while an order is open.
class RewardMenuViewLogic
{
public:
    // Groups in the order of their first rows (display order of the
    // positions); no reward at all gives an empty list.
    QFuture<QList<RewardsRow>> rewardMenuView(const QString &orderUuid) const;

    // "<discount>: купи <n> шт из '<buy group>'" for the row opening a group.
    static QString caption(const RewardsItemRow &row);
    // Folds the rows into groups by reward-group name.
    static QList<RewardsRow> group(const QList<RewardsItemRow> &rows);
};
