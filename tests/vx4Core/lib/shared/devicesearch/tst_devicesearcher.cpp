#include "logcapture.h"
#include "patience.h"
#include "shared/devicesearch/devicesearcher.h"
#include "shared/network/networkdevicescanner.h"
#include "shared/network/networkinterfacesource.h"
#include "testrunner.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace {
QNetworkAddressEntry searcherEntry(const QString &ip, const QString &mask)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(ip));
    entry.setNetmask(QHostAddress(mask));
    return entry;
}

const QNetworkInterface::InterfaceFlags searcherUsableFlags =
    QNetworkInterface::IsUp | QNetworkInterface::IsRunning;

// One usable Ethernet interface with the given entries.
void useSearcherInterface(const QList<QNetworkAddressEntry> &entries)
{
    setNetworkInterfaceSource([entries] {
        return QList<NetworkInterfaceRecord>{
            {"eth0", searcherUsableFlags, QNetworkInterface::Ethernet, entries}};
    });
}

// Every signal of the searcher, by name, in the order it came.
QStringList *recordSearcherSignals(DeviceSearcher &searcher, QObject *context)
{
    auto *names = new QStringList;
    QObject::connect(context, &QObject::destroyed, [names] { delete names; });
    QObject::connect(&searcher, &DeviceSearcher::started, context, [names] { *names << "started"; });
    QObject::connect(&searcher, &DeviceSearcher::stopped, context, [names] { *names << "stopped"; });
    QObject::connect(&searcher, &DeviceSearcher::finished, context, [names] { *names << "finished"; });
    QObject::connect(&searcher, &DeviceSearcher::isStartChanged, context,
                     [names] { *names << "isStartChanged"; });
    QObject::connect(&searcher, &DeviceSearcher::deviceSearched, context,
                     [names] { *names << "deviceSearched"; });
    return names;
}

QBluetoothDeviceInfo bluetoothInfo(const QString &address, const QString &name)
{
    if (address.isEmpty())
        return QBluetoothDeviceInfo(QBluetoothUuid::createUuidV5(QUuid(), name), name, 0);
    return QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0);
}
}

class TestDeviceSearcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No real adapter is ever asked: discovery fails at once.
        VxBluetoothScanner::setSystem({[] { return Permissions::Status::Granted; }, [] { return 0; }});
    }
    void cleanupTestCase() { VxBluetoothScanner::setSystem({}); }
    void cleanup() { setNetworkInterfaceSource({}); }

    void hostsOfOneEntry_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("a /24 gives 254 hosts, the own address included")
            << "192.168.1.23" << "255.255.255.0" << 254 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("a /16 is cut to the /24 around the address")
            << "10.0.5.7" << "255.255.0.0" << 254 << "10.0.5.1" << "10.0.5.254";
        QTest::newRow("a /22 stays whole") << "10.0.0.1" << "255.255.252.0" << 1022 << "10.0.0.1"
                                            << "10.0.3.254";
        QTest::newRow("a /23 stays whole") << "10.0.1.9" << "255.255.254.0" << 510 << "10.0.0.1"
                                            << "10.0.1.254";
        QTest::newRow("a /30 gives two") << "10.0.0.5" << "255.255.255.252" << 2 << "10.0.0.5"
                                          << "10.0.0.6";
        QTest::newRow("a /31 gives none") << "10.0.0.1" << "255.255.255.254" << 0 << "" << "";
        QTest::newRow("a /32 gives none") << "10.0.0.1" << "255.255.255.255" << 0 << "" << "";
        QTest::newRow("link-local gives none") << "169.254.10.1" << "255.255.0.0" << 0 << "" << "";
        QTest::newRow("IPv6 gives none") << "fe80::1" << "ffff:ffff:ffff:ffff::" << 0 << "" << "";
    }
    void hostsOfOneEntry()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(int, count);
        const auto hosts = DeviceSearcher::hostsInSubnet(QHostAddress(address), QHostAddress(mask));
        QCOMPARE(hosts.size(), count);
        if (count > 0) {
            QFETCH(QString, first);
            QFETCH(QString, last);
            QCOMPARE(hosts.first(), QHostAddress(first));
            QCOMPARE(hosts.last(), QHostAddress(last));
            QVERIFY(hosts.contains(QHostAddress(address)));
        }
    }

    // Each interface that must be skipped carries a subnet of its own, so any
    // one taken by mistake changes the count.
    void rangeSkipsUnusableInterfaces()
    {
        const auto up = searcherUsableFlags;
        setNetworkInterfaceSource([up] {
            return QList<NetworkInterfaceRecord>{
                {"eth0", up, QNetworkInterface::Ethernet,
                 {searcherEntry("192.168.1.23", "255.255.255.0"),
                  searcherEntry("fe80::2", "ffff:ffff:ffff:ffff::")}},
                {"wlan0", up, QNetworkInterface::Wifi, {searcherEntry("192.168.1.40", "255.255.255.0")}},
                {"enx1", up, QNetworkInterface::Unknown, {searcherEntry("10.1.1.2", "255.255.255.252")}},
                {"utun2", up, QNetworkInterface::Unknown, {searcherEntry("10.2.0.1", "255.255.255.0")}},
                {"docker0", up, QNetworkInterface::Ethernet, {searcherEntry("10.3.0.1", "255.255.255.0")}},
                {"bridge100", up, QNetworkInterface::Ethernet, {searcherEntry("10.4.0.1", "255.255.255.0")}},
                {"wg0", up | QNetworkInterface::IsPointToPoint, QNetworkInterface::Unknown,
                 {searcherEntry("10.5.0.1", "255.255.255.0")}},
                {"lo", up | QNetworkInterface::IsLoopBack, QNetworkInterface::Loopback,
                 {searcherEntry("127.0.0.1", "255.0.0.0")}},
                {"eth1", QNetworkInterface::IsUp, QNetworkInterface::Ethernet,
                 {searcherEntry("10.6.0.1", "255.255.255.0")}},
                {"eth2", {}, QNetworkInterface::Ethernet, {searcherEntry("10.7.0.1", "255.255.255.0")}},
                {"vmnet1", up, QNetworkInterface::Virtual, {searcherEntry("10.8.0.1", "255.255.255.0")}},
                {"Docker1", up, QNetworkInterface::Ethernet, {searcherEntry("10.9.0.1", "255.255.255.252")}},
            };
        });
        LogCapture log;
        DeviceSearcher searcher;
        searcher.setRangeIP();
        // 254 of 192.168.1.0/24 once, 2 of enx1, 2 of "Docker1" (prefixes match case-sensitively)
        QCOMPARE(searcher.m_hosts.size(), 258);
        QCOMPARE(searcher.m_hosts.first(), QHostAddress("192.168.1.1"));
        QCOMPARE(searcher.m_hosts.at(254), QHostAddress("10.1.1.1"));
        QCOMPARE(log.messages("[NETWORK] op=scan-range"),
                 QStringList{"[NETWORK] op=scan-range hosts=258"});
    }

    void rangeLocal_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("range");
        QTest::newRow("the first 192.168 address gives its /24")
            << QStringList{"10.0.0.5", "192.168.0.15", "192.168.7.1"} << "192.168.0.0-192.168.0.255";
        QTest::newRow("no 192.168 address gives an empty text")
            << QStringList{"10.0.0.5", "172.16.0.2"} << "";
    }
    void rangeLocal()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, range);
        QList<QNetworkAddressEntry> entries;
        for (const QString &address : addresses)
            entries << searcherEntry(address, "255.255.255.0");
        useSearcherInterface(entries);
        DeviceSearcher searcher;
        QCOMPARE(searcher.rangeLocal(), range);
    }

    void searchFindsListenersInSignalOrder()
    {
        QTcpServer first, second;
        QVERIFY(first.listen(QHostAddress("127.0.0.1")));
        QVERIFY(second.listen(QHostAddress("127.0.0.2"), first.serverPort()));
        useSearcherInterface({searcherEntry("127.0.0.1", "255.255.255.248")}); // hosts .1 to .6

        DeviceSearcher searcher;
        searcher.setPorts({first.serverPort()});
        searcher.setScannerCount(3);
        QStringList *names = recordSearcherSignals(searcher, this);
        QSignalSpy devices(&searcher, &DeviceSearcher::deviceSearched);
        QSignalSpy finished(&searcher, &DeviceSearcher::finished);

        searcher.stop(); // idle: nothing
        QVERIFY(names->isEmpty());

        searcher.start();
        QCOMPARE(*names, (QStringList{"started", "isStartChanged"}));
        QVERIFY(searcher.isStart());
        QVERIFY(finished.wait(kEventPatienceMs));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QStringList found;
        for (const auto &args : devices)
            found << args.at(0).toJsonObject().value("ip").toString();
        found.sort();
        QCOMPARE(found, (QStringList{"127.0.0.1", "127.0.0.2"}));
        QCOMPARE(searcher.m_thread->objectName(), QString("device-searcher"));

        names->clear();
        searcher.stop();
        QCOMPARE(*names, (QStringList{"stopped", "isStartChanged"}));
        QVERIFY(!searcher.isStart());
        QVERIFY(searcher.m_scanners.isEmpty());
        QVERIFY(!searcher.m_thread);
    }

    void hostsAreSlicedOverTheScanners_data()
    {
        QTest::addColumn<QStringList>("entries"); // address/mask
        QTest::addColumn<int>("scanners");
        QTest::addColumn<QList<int>>("slices");
        QTest::newRow("10 hosts over 4 scanners")
            << QStringList{"127.0.0.1/255.255.255.248", "127.0.0.9/255.255.255.252",
                           "127.0.0.13/255.255.255.252"}
            << 4 << QList<int>{3, 3, 3, 1};
        QTest::newRow("2 hosts over 8 scanners, six of them empty")
            << QStringList{"127.0.0.1/255.255.255.252"} << 8 << QList<int>{1, 1, 0, 0, 0, 0, 0, 0};
    }
    void hostsAreSlicedOverTheScanners()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, scanners);
        QFETCH(QList<int>, slices);
        QList<QNetworkAddressEntry> addressEntries;
        for (const QString &entry : entries)
            addressEntries << searcherEntry(entry.section('/', 0, 0), entry.section('/', 1, 1));
        useSearcherInterface(addressEntries);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress("127.0.0.1")));
        const quint16 port = closed.serverPort();
        closed.close();

        LogCapture log;
        DeviceSearcher searcher;
        searcher.setPorts({port});
        searcher.setScannerCount(scanners);
        QSignalSpy finished(&searcher, &DeviceSearcher::finished);
        searcher.start();
        QList<int> sizes;
        for (NetworkDeviceScanner *scanner : searcher.m_scanners)
            sizes << int(scanner->pairs().size());
        QCOMPARE(sizes, slices);
        QVERIFY(finished.wait(kEventPatienceMs));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(log.messages("[NETWORK] op=scan status=error").size(), int(slices.count(0)));
        searcher.stop();
    }

    void startWhileStartedReplacesTheSearch()
    {
        useSearcherInterface({searcherEntry("127.0.0.1", "255.255.255.248")});
        DeviceSearcher searcher;
        searcher.setPorts({1});
        searcher.setScannerCount(2);
        QStringList *names = recordSearcherSignals(searcher, this);
        searcher.start();
        QThread *firstThread = searcher.m_thread;
        QPointer<QThread> firstGuard(firstThread);
        searcher.start();
        QCOMPARE(*names, (QStringList{"started", "isStartChanged", "stopped", "isStartChanged",
                                      "started", "isStartChanged"}));
        QCOMPARE(searcher.m_scanners.size(), 2);
        QVERIFY(searcher.m_thread && searcher.m_thread != firstThread);
        QTRY_VERIFY(!firstGuard); // the first worker is gone, not leaked
        QTRY_COMPARE(names->count("finished"), 1);
        searcher.stop();
    }

    void noHostNoSearch()
    {
        setNetworkInterfaceSource([] { return QList<NetworkInterfaceRecord>{}; });
        DeviceSearcher searcher;
        QStringList *names = recordSearcherSignals(searcher, this);
        searcher.start();
        QVERIFY(names->isEmpty());
        QVERIFY(!searcher.isStart());
        QVERIFY(!searcher.m_thread);
    }

    void bluetoothRecordsAreDeduplicated()
    {
        setNetworkInterfaceSource([] { return QList<NetworkInterfaceRecord>{}; });
        DeviceSearcher searcher;
        QSignalSpy devices(&searcher, &DeviceSearcher::deviceSearched);
        VxBluetoothScanner &scanner = searcher.bluetoothScanner();
        scanner.onDeviceDiscovered(bluetoothInfo("11:22:33:44:55:66", "Printer"));
        scanner.onDeviceDiscovered(bluetoothInfo("11:22:33:44:55:66", "Printer renamed"));
        scanner.onDeviceDiscovered(bluetoothInfo("", "Scale A"));
        scanner.onDeviceDiscovered(bluetoothInfo("", "Scale B"));
        scanner.onDeviceDiscovered(bluetoothInfo("", "Scale A"));
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices.at(0).at(0).toJsonObject(),
                 (QJsonObject{{"ip", ""},
                              {"port", ""},
                              {"macAddress", "11:22:33:44:55:66"},
                              {"connectionType", "bluetooth"},
                              {"type", "undefined"}}));
        QCOMPARE(devices.at(1).at(0).toJsonObject().value("macAddress").toString(), QString());

        searcher.start(); // no host: no search, but the keys are forgotten
        scanner.onDeviceDiscovered(bluetoothInfo("11:22:33:44:55:66", "Printer"));
        QCOMPARE(devices.size(), 4);
    }
};

VX4_REGISTER_TEST(TestDeviceSearcher)
#include "tst_devicesearcher.moc"
