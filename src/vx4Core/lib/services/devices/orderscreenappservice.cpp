#include "orderscreenappservice.h"

OrderScreenAppService::OrderScreenAppService(QObject *parent) : IService(parent) {}

void OrderScreenAppService::run() {}

void OrderScreenAppService::stop() {}

void OrderScreenAppService::onIsConnectedChanged(OrderScreenAppDevice *device)
{
    Q_UNUSED(device);
}

void OrderScreenAppService::onFailedConnection(OrderScreenAppDevice *device)
{
    Q_UNUSED(device);
}

void OrderScreenAppService::onSendItemsToClientApps(QJsonObject content)
{
    Q_UNUSED(content);
}

void OrderScreenAppService::sendLogoToClientApps() {}
