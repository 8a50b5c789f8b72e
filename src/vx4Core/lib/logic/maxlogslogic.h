#pragma once

#include "entities/maxlog.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads the age checks of an order back.
class MaxLogsLogic
{
public:
    // The checks of the order that confirmed an adult, in the database's order.
    QFuture<QList<MaxLog>> orderMaxLogs(const QString &orderUuid) const;
};
