#include "deviceservice.h"

DeviceService::DeviceService(QObject *parent) : IService(parent) {}

void DeviceService::run() {}

void DeviceService::stop() {}

void DeviceService::launchTest(QJSValue cb)
{
    Q_UNUSED(cb);
}

QFuture<void> DeviceService::executeSqlQuery(QString query)
{
    Q_UNUSED(query);
    return QtFuture::makeReadyFuture();
}
