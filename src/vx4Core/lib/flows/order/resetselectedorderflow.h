#pragma once

#include "flows/iflow.h"

// Leaves the terminal without a current order.
class ResetSelectedOrderFlow : public IFlow
{
public:
    ResetSelectedOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // Always [false], finished on return.
    QFuture<QList<QJSValue>> run() override;
};
