#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Takes a keg off its tap, with a "detach" action naming the tap it was on.
class DetachKegFlow : public IEditKegFlow
{
public:
    DetachKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_kegUuid;
};
