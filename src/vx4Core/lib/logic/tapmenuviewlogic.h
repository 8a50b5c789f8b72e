#pragma once

#include "logic/tapmenurow.h"

#include <QFuture>
#include <QList>

// The taps of the point as the tap screen shows them.
class TapMenuViewLogic
{
public:
    // One row per live tap and keg on it that is not used up, one row without
    // keg for a tap that has none; in no defined order.
    QFuture<QList<TapMenuRow>> tapMenuView() const;
};
