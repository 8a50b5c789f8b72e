#pragma once

#include "flows/iflow.h"

// Makes a stored order, deleted or not, the terminal's current order.
class SelectOrderFlow : public IFlow
{
public:
    SelectOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] once the order is current; ["Заказ не найден"] when no order has the
    // uuid; [message, description] when the query failed. The order is set
    // on the GUI thread before the result is delivered.
    QFuture<QList<QJSValue>> run() override;
};
