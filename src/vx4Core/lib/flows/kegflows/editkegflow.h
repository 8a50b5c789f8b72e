#pragma once

#include "flows/kegflows/ieditkegflow.h"

// Overwrites a keg's menu position, volume, tap, dates and, when sent, its
// marking data. Writes no keg action.
class EditKegFlow : public IEditKegFlow
{
public:
    EditKegFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_kegUuid;
    int m_menuId;
    double m_quantity;
    QString m_tapId;
    qint64 m_producedAt;
    qint64 m_openedAt;
    qint64 m_expiredAt;
    int m_rottedDays;
    bool m_hasMarkcode; // the marking data is replaced only when "markcode" is sent
    QString m_markcode;
    QString m_rrStatus;
    QString m_rrDescription;
};
