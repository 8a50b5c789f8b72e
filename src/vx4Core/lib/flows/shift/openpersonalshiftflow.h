#pragma once

#include "flows/iflow.h"

// Opens a user's personal shift inside the open general shift: numbers it
// among the user's personal shifts, stores and journals it in one
// transaction, and then makes it the current personal shift.
class OpenPersonalShiftFlow : public IFlow
{
public:
    OpenPersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] when opened, else [message, description].
    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> open(FlowFrame &frame) const;

    int m_userId;
    QString m_parentUuid;
    QString m_newUuid; // the shift's uuid unless the arguments name one
    qint64 m_openDate;
};
