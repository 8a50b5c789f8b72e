#pragma once

#include "flows/iflow.h"

#include <QList>

// Toggles menu positions on and off the stop list: a stopped position is
// released, any other is stopped with the caller's comment. Each position is
// stored and committed on its own, in list order.
class ChangeStoplistMenuFlow : public IFlow
{
public:
    ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] when every position was handled (unknown ids are logged and
    // skipped); [message, description] of the first that failed, the
    // positions before it keeping their change.
    QFuture<QList<QJSValue>> run() override;

private:
    QList<int> m_menuIds;
    QString m_comment;
};
