#include "waitermasterlink.h"

#include "services/syncdb/waitersyncdbservice.h"

WaiterMasterLink::WaiterMasterLink(WaiterSyncDBService *waiter, QObject *parent)
    : IMasterLink(parent), m_waiter(waiter)
{
    connect(waiter, &ILocalSyncDbService::flowResult, this, &IMasterLink::flowResult);
}

bool WaiterMasterLink::isConnect() const
{
    return m_waiter->isConnect();
}

QString WaiterMasterLink::runFlow(const QString &name, const QJsonObject &args)
{
    return m_waiter->runFlow(name, args);
}
