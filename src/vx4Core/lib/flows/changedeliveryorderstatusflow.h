#pragma once

#include "flows/iflow.h"

// Moves a delivery order one step along its status chain ("created",
// "production", "preparation", "produced", "to_client", "given"), or closes
// it when the order is cancelled.
class ChangeDeliveryOrderStatusFlow : public IFlow
{
public:
    ChangeDeliveryOrderStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when the order is missing or
    // the write failed.
    QFuture<QList<QJSValue>> run() override;

    // The status after `status`: the next one of the chain, "closed" when
    // cancelled, or `status` itself past the chain's end or outside it
    // (compared case-sensitively).
    static QString nextStatus(const QString &status, bool cancel);

private:
    bool m_cancelOrder = false;
};
