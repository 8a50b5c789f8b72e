#pragma once

#include "shared/devicesearch/vxbluetoothscanner.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class NetworkDeviceScanner;
class QThread;
struct NetworkInterfaceRecord;

// Finds the devices a point can attach: fiscal registers, printers and
// payment terminals on the machine's IPv4 subnets (TCP connect on the device
// ports, several scanners in one worker thread) and nearby Bluetooth devices.
// Every find arrives as one JSON record through deviceSearched().
class DeviceSearcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isStart READ isStart NOTIFY isStartChanged)
public:
    explicit DeviceSearcher(QObject *parent = nullptr);
    // Stops a running search: its worker thread must not outlive the searcher.
    ~DeviceSearcher() override;

    bool isStart() const { return m_isStart; }

    // Test seams: the ports to probe and the number of scanners of a search.
    void setPorts(const QList<int> &ports) { m_ports = ports; }
    void setScannerCount(int count) { m_scannerCount = count; }
    VxBluetoothScanner &bluetoothScanner() { return m_bluetooth; }

signals:
    void started();
    void finished();
    void deviceSearched(const QJsonObject &device);
    void isStartChanged();
    void stopped();

public slots:
    void start();
    void stop();
    void setRangeIP();
    QString rangeLocal();

private:
    friend class TestDeviceSearcher;

    static bool isUsableInterface(const NetworkInterfaceRecord &iface);
    static QList<QHostAddress> hostsInSubnet(const QHostAddress &address,
                                             const QHostAddress &netmask);
    QList<QHostAddress> hostSlice(int from, int to) const;
    QHostAddress localAddress(const QList<QHostAddress> &addresses) const;

    bool isCurrentScanner(QObject *scanner) const;
    void onScannerDevice(const QJsonObject &device);
    void onScannerFinished();
    void onBluetoothDevice(const BluetoothDevice &device);

    QList<QHostAddress> m_hosts;
    QList<int> m_ports;
    int m_scannerCount = 1;
    bool m_isStart = false;
    VxBluetoothScanner m_bluetooth;
    QList<NetworkDeviceScanner *> m_scanners;
    QThread *m_thread = nullptr;
    QSet<QString> m_bluetoothKeysSeen;
    int m_finishedScanners = 0;
};
