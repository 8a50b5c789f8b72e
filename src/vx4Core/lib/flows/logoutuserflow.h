#pragma once

#include "flows/iflow.h"

// Signs the current user out of this terminal; the shifts, the order and the
// stored configuration stay as they are.
class LogoutUserFlow : public IFlow
{
public:
    LogoutUserFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // Always an empty list, at once.
    QFuture<QList<QJSValue>> run() override;
};
