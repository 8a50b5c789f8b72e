#include "permissions.h"

#include <QMetaObject>

namespace {
void answer(QObject *context, std::function<void(Permissions::Status)> done)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done)] { done(Permissions::Status::Granted); },
        Qt::QueuedConnection);
}
}

Permissions::Status Permissions::bluetoothStatus()
{
    return Status::Granted;
}

Permissions::Status Permissions::locationStatus()
{
    return Status::Granted;
}

void Permissions::requestBluetooth(QObject *context, std::function<void(Status)> done)
{
    answer(context, std::move(done));
}

void Permissions::requestLocation(QObject *context, std::function<void(Status)> done)
{
    answer(context, std::move(done));
}
