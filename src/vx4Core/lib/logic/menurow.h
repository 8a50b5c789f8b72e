#pragma once

#include "logic/menupositionrow.h"

#include <QJsonArray>

// One position of the menu screen while an order is open.
class MenuRow : public MenuPositionRow
{
public:
    bool have_discount = false; // buying it can trigger an N+1 promotion
    bool have_rewards = false;  // it can be the reward of an N+1 promotion
    QJsonArray n_plus_one_quantities; // ascending buy quantities

    void fromQuery(const QSqlQuery &query);
};
