#include "acquiringservice.h"

AcquiringService::AcquiringService(QObject *parent) : IAcquiringService(parent) {}

void AcquiringService::run() {}

void AcquiringService::stop() {}

void AcquiringService::runActions(QString uuid, QString type, QJSValue cb)
{
    Q_UNUSED(uuid);
    Q_UNUSED(type);
    Q_UNUSED(cb);
}

void AcquiringService::callBack(QString code)
{
    Q_UNUSED(code);
}
