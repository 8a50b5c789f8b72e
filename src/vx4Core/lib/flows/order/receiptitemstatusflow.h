#pragma once

#include "flows/iflow.h"

// Moves a receipt item one step through its preparation, "pending" to
// "preparing" to "ready", and records when it did on the item's status-time
// row.
class ReceiptItemStatusFlow : public IFlow
{
public:
    ReceiptItemStatusFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, also when the item has no further step; [message,
    // description] when the item is missing or the write failed.
    QFuture<QList<QJSValue>> run() override;
};
