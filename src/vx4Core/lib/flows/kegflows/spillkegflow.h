#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Writes off part of a keg's contents, with a "spill" action.
class SpillKegFlow : public IEditKegFlow
{
public:
    SpillKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_kegUuid;
    double m_quantity;
};
