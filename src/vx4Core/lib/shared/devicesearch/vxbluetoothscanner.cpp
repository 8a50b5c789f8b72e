#include "vxbluetoothscanner.h"

#include <QBluetoothAddress>
#include <QBluetoothHostInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex &bluetoothSystemMutex()
{
    static QMutex mutex;
    return mutex;
}

VxBluetoothScanner::System &installedBluetoothSystem()
{
    static VxBluetoothScanner::System system;
    return system;
}

VxBluetoothScanner::System currentBluetoothSystem()
{
    QMutexLocker lock(&bluetoothSystemMutex());
    return installedBluetoothSystem();
}
}

void VxBluetoothScanner::setSystem(const System &system)
{
    QMutexLocker lock(&bluetoothSystemMutex());
    installedBluetoothSystem() = system;
}

QBluetoothDeviceDiscoveryAgent::DiscoveryMethods
VxBluetoothScanner::discoveryMethods(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods supported,
                                     const QOperatingSystemVersion &os)
{
    if (os.type() == QOperatingSystemVersion::Windows
        && os < QOperatingSystemVersion::Windows10_2004)
        supported &= ~QBluetoothDeviceDiscoveryAgent::DiscoveryMethods(
            QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    return supported;
}

VxBluetoothScanner::VxBluetoothScanner(QObject *parent) : QObject(parent)
{
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            &VxBluetoothScanner::onDeviceDiscovered);
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this,
            &VxBluetoothScanner::finished);
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error) { emit errorOccurred(); });
}

void VxBluetoothScanner::start()
{
    if (m_agent.isActive())
        return;
    const System system = currentBluetoothSystem();
    const Permissions::Status permission =
        system.permissionStatus ? system.permissionStatus() : Permissions::bluetoothStatus();
    if (permission == Permissions::Status::Granted) {
        const int adapters = system.localAdapterCount
                                 ? system.localAdapterCount()
                                 : int(QBluetoothLocalDevice::allDevices().size());
        if (adapters > 0) {
            const auto methods =
                discoveryMethods(QBluetoothDeviceDiscoveryAgent::supportedDiscoveryMethods(),
                                 QOperatingSystemVersion::current());
            if (methods != QBluetoothDeviceDiscoveryAgent::NoMethod) {
                m_agent.start(methods);
                return;
            }
        }
    }
    emit errorOccurred();
    emit finished();
}

void VxBluetoothScanner::stop()
{
    m_agent.stop();
}

void VxBluetoothScanner::onDeviceDiscovered(const QBluetoothDeviceInfo &info)
{
    // Some platforms give no address; the name then tells devices apart.
    const QString address = info.address().isNull() ? QString() : info.address().toString();
    emit deviceDiscovered(BluetoothDevice{info.name(), address, info.deviceUuid().toString()});
}
