#pragma once

#include "flows/iflow.h"

// What FlowFactory hands out for a key no flow is registered under: running
// it touches nothing and yields ["Неизвестное действие"].
class UnknownFlow : public IFlow
{
public:
    UnknownFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;
};
