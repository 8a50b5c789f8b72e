#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Marks a keg deleted, taking it off its tap first (a "detach" action).
class DeleteKegFlow : public IEditKegFlow
{
public:
    DeleteKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_kegUuid;
};
