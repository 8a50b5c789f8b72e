#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Records a new keg, straight onto a free tap or not; a keg put on a tap gets
// its "attach" action.
class CreateKegFlow : public IEditKegFlow
{
public:
    CreateKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    int m_menuId;
    double m_quantity;
    QString m_tapId;
    qint64 m_producedAt;
    qint64 m_expiredAt;
    int m_rottedDays;
    QString m_markcode;
    QString m_rrStatus;
    QString m_rrDescription;
};
