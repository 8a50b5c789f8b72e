#pragma once

#include "flows/iflow.h"

// Removes an order softly: the order, its open table booking and the
// booking's table links are marked deleted; receipts and items stay as they
// are. Afterwards the terminal has no current order.
class RemoveOrderFlow : public IFlow
{
public:
    RemoveOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;
};
