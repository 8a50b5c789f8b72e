#pragma once

#include "entities/paymenttype.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

// Reads the payment types. The key is stored and read by no method.
class PaymentTypeLogic
{
public:
    explicit PaymentTypeLogic(int id) : m_id(id) {}

    // Active, live payment types by id (a later row with the same id wins).
    QFuture<QMap<int, PaymentType>> paymentTypes() const;
    // The same rows as a list, in the database's order.
    QFuture<QList<PaymentType>> types() const;
    // Ids of the live payment types of `type`, active or not, one per row.
    QFuture<QList<int>> paymentTypesId(QString type) const;

private:
    int m_id = 0;
};
