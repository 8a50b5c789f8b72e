#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Connects a keg to a tap; a keg opened for the first time gets its opening, best-before and end-of-life dates.
class AttachKegFlow : public IEditKegFlow
{
public:
    AttachKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_kegUuid;
    QString m_tapId;
    int m_rottedDays;
};
