#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>
#include <functional>

// One network interface of the machine as the address helpers and the device
// search read it: a plain record, so tests can describe interfaces that the
// machine does not have.
struct NetworkInterfaceRecord {
    QString name;
    QNetworkInterface::InterfaceFlags flags;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QNetworkAddressEntry> entries;
};

using NetworkInterfaceSource = std::function<QList<NetworkInterfaceRecord>()>;

// The machine's interfaces in system order, or what the installed source gives.
QList<NetworkInterfaceRecord> networkInterfaceRecords();

// Replaces the system's interface list (tests); an empty source restores it.
void setNetworkInterfaceSource(NetworkInterfaceSource source);
