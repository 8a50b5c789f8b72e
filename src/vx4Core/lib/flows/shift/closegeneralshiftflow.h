#pragma once

#include "flows/iflow.h"

#include <QJsonArray>
#include <QStringList>

// Closes the point's current general shift and every personal shift still
// open under it, records the closing cash per legal entity, stores and
// journals all of it in one transaction, and then moves the environment on
// to the closed shifts.
class CloseGeneralShiftFlow : public IFlow
{
public:
    CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false], or [false, warning lines] when a device did not confirm its
    // closing; [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> close(FlowFrame &frame) const;

    // Closes the shifts of the fiscal registers: whether the shift counts as
    // fiscal; the registers that did not confirm go into `unconfirmed`. This
    // terminal drives no register: false, none.
    bool closeKktShifts(QStringList &unconfirmed) const;
    // Reconciles the acquiring terminals' totals: those that failed. This
    // terminal drives no acquiring terminal: none.
    QStringList reconcileAcquiring() const;

    int m_userId;
    qint64 m_closeDate;
    QString m_comment;
    QJsonArray m_cashBalance;
};
