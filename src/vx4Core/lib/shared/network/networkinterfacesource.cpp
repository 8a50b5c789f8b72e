#include "networkinterfacesource.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex &interfaceSourceMutex()
{
    static QMutex mutex;
    return mutex;
}

NetworkInterfaceSource &installedInterfaceSource()
{
    static NetworkInterfaceSource source;
    return source;
}

QList<NetworkInterfaceRecord> systemInterfaceRecords()
{
    QList<NetworkInterfaceRecord> records;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces)
        records.append({iface.name(), iface.flags(), iface.type(), iface.addressEntries()});
    return records;
}
}

QList<NetworkInterfaceRecord> networkInterfaceRecords()
{
    NetworkInterfaceSource source;
    {
        QMutexLocker lock(&interfaceSourceMutex());
        source = installedInterfaceSource();
    }
    return source ? source() : systemInterfaceRecords();
}

void setNetworkInterfaceSource(NetworkInterfaceSource source)
{
    QMutexLocker lock(&interfaceSourceMutex());
    installedInterfaceSource() = std::move(source);
}
