#pragma once

#include "flows/iflowcommand.h"

// Carries a paid receipt's N+1 promotion progress into its client's counters
// (templateRun) and takes it back (templateDown).
class PromotionReplenishmentCommand : public IFlowCommand
{
public:
    PromotionReplenishmentCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                                  const QString &flowName, const QString &entityUuid);

    QString name() const override;
    QFuture<QList<QJSValue>> templateRun() override;
    QFuture<QList<QJSValue>> templateDown() override;

private:
    QList<QJSValue> replenish(int sign) const;

    QString m_receiptUuid;
    QString m_orderUuid;
    QString m_clientUuid;
};
