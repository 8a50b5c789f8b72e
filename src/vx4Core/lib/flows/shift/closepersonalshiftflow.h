#pragma once

#include "flows/iflow.h"

// Closes one personal shift (the current one unless the arguments name
// another): stamps its closing time, stores and journals it in one
// transaction, and then makes it the current personal shift.
class ClosePersonalShiftFlow : public IFlow
{
public:
    ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // An empty list when closed, else [message, description].
    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> close(FlowFrame &frame) const;

    QString m_uuid;
    qint64 m_closeDate;
};
