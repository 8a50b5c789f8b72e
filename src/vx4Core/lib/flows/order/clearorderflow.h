#pragma once

#include "flows/iflow.h"

// Empties an order without removing it: its items are written off with the
// given reason, its receipts marked deleted with no discount left, and its
// items' keg actions deleted with the drawn volume returned to the kegs.
class ClearOrderFlow : public IFlow
{
public:
    ClearOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;
};
