#include "shared/devicesearch/vxbluetoothscanner.h"
#include "testrunner.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QtTest>

class TestVxBluetoothScanner : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { VxBluetoothScanner::setSystem({}); }

    void cannotStart_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("adapters");
        QTest::newRow("permission denied") << int(Permissions::Status::Denied) << 1;
        QTest::newRow("permission not decided") << int(Permissions::Status::Undetermined) << 1;
        QTest::newRow("no local adapter") << int(Permissions::Status::Granted) << 0;
    }
    // Without permission or adapter the scanner fails at once: error, then end.
    void cannotStart()
    {
        QFETCH(int, permission);
        QFETCH(int, adapters);
        VxBluetoothScanner::setSystem({[permission] { return Permissions::Status(permission); },
                                       [adapters] { return adapters; }});
        VxBluetoothScanner scanner;
        QStringList order;
        connect(&scanner, &VxBluetoothScanner::errorOccurred, this, [&] { order << "error"; });
        connect(&scanner, &VxBluetoothScanner::finished, this, [&] { order << "finished"; });
        scanner.start();
        QCOMPARE(order, (QStringList{"error", "finished"}));
    }

    void discoveryMethods_data()
    {
        using Agent = QBluetoothDeviceDiscoveryAgent;
        using OS = QOperatingSystemVersion;
        QTest::addColumn<QList<int>>("os"); // type, major, minor, micro
        QTest::addColumn<int>("methods");
        const int both = int(Agent::ClassicMethod | Agent::LowEnergyMethod);
        QTest::newRow("Windows 10 before 2004 drops low energy")
            << QList<int>{OS::Windows, 10, 0, 18363} << int(Agent::ClassicMethod);
        QTest::newRow("Windows 10 2004 keeps both") << QList<int>{OS::Windows, 10, 0, 19041} << both;
        QTest::newRow("Windows 11 keeps both") << QList<int>{OS::Windows, 10, 0, 22000} << both;
        QTest::newRow("macOS keeps both") << QList<int>{OS::MacOS, 12, 0, 0} << both;
    }
    void discoveryMethods()
    {
        using Agent = QBluetoothDeviceDiscoveryAgent;
        QFETCH(QList<int>, os);
        QFETCH(int, methods);
        const QOperatingSystemVersion version(QOperatingSystemVersion::OSType(os[0]), os[1], os[2],
                                              os[3]);
        QCOMPARE(int(VxBluetoothScanner::discoveryMethods(
                     Agent::ClassicMethod | Agent::LowEnergyMethod, version)),
                 methods);
    }

    void discoveredInfoBecomesAPlainValue()
    {
        VxBluetoothScanner scanner;
        QList<BluetoothDevice> devices;
        connect(&scanner, &VxBluetoothScanner::deviceDiscovered, this,
                [&](const BluetoothDevice &device) { devices << device; });
        scanner.onDeviceDiscovered(
            QBluetoothDeviceInfo(QBluetoothAddress("AA:BB:CC:DD:EE:01"), "Terminal", 0));
        const QBluetoothUuid uuid(QUuid("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
        scanner.onDeviceDiscovered(QBluetoothDeviceInfo(uuid, "No address", 0));
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).name, QString("Terminal"));
        QCOMPARE(devices.at(0).address, QString("AA:BB:CC:DD:EE:01"));
        QCOMPARE(devices.at(0).key(), QString("AA:BB:CC:DD:EE:01"));
        QCOMPARE(devices.at(1).address, QString());
        QCOMPARE(devices.at(1).uuid, QString("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
        QCOMPARE(devices.at(1).key(), QString("No address"));
    }
};

VX4_REGISTER_TEST(TestVxBluetoothScanner)
#include "tst_vxbluetoothscanner.moc"
