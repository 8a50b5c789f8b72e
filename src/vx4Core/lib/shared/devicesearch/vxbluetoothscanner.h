#pragma once

#include "appcore/permissions.h"
#include "shared/devicesearch/bluetoothdevice.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QOperatingSystemVersion>
#include <functional>

// Wraps the platform's Bluetooth discovery: checks that it may run, starts it
// with the methods the system supports and reports devices as plain values.
class VxBluetoothScanner : public QObject
{
    Q_OBJECT
public:
    // What start() asks the system; tests replace it so no real adapter or
    // permission is consulted.
    struct System {
        std::function<Permissions::Status()> permissionStatus;
        std::function<int()> localAdapterCount;
    };
    // Installs `system` for every scanner; an empty member keeps the real query.
    static void setSystem(const System &system);

    // The methods to start discovery with: the supported ones, without low
    // energy on Windows before 10 version 2004.
    static QBluetoothDeviceDiscoveryAgent::DiscoveryMethods
    discoveryMethods(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods supported,
                     const QOperatingSystemVersion &os);

    explicit VxBluetoothScanner(QObject *parent = nullptr);

signals:
    void deviceDiscovered(const BluetoothDevice &device);
    void finished();
    void errorOccurred();

public slots:
    void onDeviceDiscovered(const QBluetoothDeviceInfo &info);
    void start();
    void stop();

private:
    QBluetoothDeviceDiscoveryAgent m_agent;
};
