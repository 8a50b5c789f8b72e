#pragma once

#include "entities/orderstatus.h"
#include "models/entitylistmodel.h"

// The active order statuses, by ascending id.
class OrderStatusModel : public EntityListModel<OrderStatus>
{
    Q_OBJECT
public:
    explicit OrderStatusModel(QObject *parent = nullptr);

    OrderStatus getByName(const QString &name) const;
    // The name of the active status with the smallest id; empty when none.
    QString firstActive() const;
    int indexOfName(const QString &name) const;
};
