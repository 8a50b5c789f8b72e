#pragma once

#include "appcore/imasterlink.h"

class WaiterSyncDBService;

// The waiter synchronisation seen as the link to the master terminal, for
// the core's remote dispatch.
class WaiterMasterLink : public IMasterLink
{
    Q_OBJECT
public:
    explicit WaiterMasterLink(WaiterSyncDBService *waiter, QObject *parent = nullptr);

    bool isConnect() const override;
    QString runFlow(const QString &name, const QJsonObject &args) override;

private:
    WaiterSyncDBService *m_waiter; // not owned
};
