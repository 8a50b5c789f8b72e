#pragma once

#include "flows/iflow.h"

#include <QJsonArray>

// Opens the point's general shift for a user: numbers it, records the opening
// cash per legal entity, stores and journals the shift and its amounts in one
// transaction, and then makes it the current general shift with no personal
// shift current.
class OpenGeneralShiftFlow : public IFlow
{
public:
    OpenGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] when opened, else [message, description].
    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> open(FlowFrame &frame) const;

    int m_userId;
    QString m_newUuid; // the shift's uuid unless the arguments name one
    qint64 m_openDate;
    QString m_comment;
    QJsonArray m_cashBalance;
};
