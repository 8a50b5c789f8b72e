#pragma once

#include "flows/iflow.h"

// Sets an order's status to the text given, unchecked; the current order
// follows its stored row when it is the order changed.
class OrderStatusFlow : public IFlow
{
public:
    OrderStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_status;
};
