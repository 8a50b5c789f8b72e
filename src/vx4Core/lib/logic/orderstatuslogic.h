#pragma once

#include "entities/orderstatus.h"

#include <QFuture>
#include <QString>

// Reads the dictionary of order statuses.
class OrderStatusLogic
{
public:
    explicit OrderStatusLogic(const QString &name) : m_name(name) {}

    // The name of the active status with the lowest id, "created" when no
    // status is active. Does not use the key.
    QFuture<QString> firstActive() const;
    QFuture<OrderStatus> orderStatus() const;

private:
    QString m_name;
};
