#pragma once

#include "flows/iflow.h"

// Erases an order for good: its recipe changes, items, receipts and the order
// row are deleted, and their unsent journal rows dropped, so the removal
// stays on this terminal. Afterwards the terminal has no current order.
class HardRemoveOrderFlow : public IFlow
{
public:
    HardRemoveOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;
};
