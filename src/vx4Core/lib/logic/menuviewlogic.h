#pragma once

#include "logic/menurow.h"

#include <QFuture>
#include <QList>
#include <QString>

// The sellable menu as the menu screen shows it while one order is open.
class MenuViewLogic
{
public:
    // Every active live position in display order (sort_position, positions
    // without one last, then id), with how many of it the order holds.
    QFuture<QList<MenuRow>> menuView(const QString &orderUuid) const;
};
