#include "shared/network/networkinterfaces.h"
#include "shared/network/networkinterfacesource.h"
#include "testrunner.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
QNetworkAddressEntry addressEntryOf(const QString &ip, const QString &mask)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(ip));
    entry.setNetmask(QHostAddress(mask));
    return entry;
}

const QNetworkInterface::InterfaceFlags upRunning =
    QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
}

class TestNetworkInterfaces : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setNetworkInterfaceSource({}); }

    void parseOctets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("octets");
        QTest::newRow("a plain address") << "192.168.1.20" << "192.168.1.20";
        QTest::newRow("missing parts read as 0") << "10.7" << "10.7.0.0";
        QTest::newRow("non-numeric parts read as 0") << "a.1.x.4" << "0.1.0.4";
        QTest::newRow("a part above 255 is cut to 8 bits") << "300.1.2.3" << "44.1.2.3";
        QTest::newRow("empty text") << "" << "0.0.0.0";
        QTest::newRow("parts after the fourth are ignored") << "1.2.3.4.5" << "1.2.3.4";
    }
    void parseOctets()
    {
        QFETCH(QString, text);
        QFETCH(QString, octets);
        QCOMPARE(ipv4ToString(parseIPv4Octets(text)), octets);
    }

    void textHelpers()
    {
        QCOMPARE(mergeIPv4Octets("0.0.0.25", "192.168.1.0"), QString("192.168.1.25"));
        QCOMPARE(mergeIPv4Octets("10.0.3.0", "192.168.1.7"), QString("10.168.3.7"));
        QCOMPARE(networkAddressText("192.168.1.23", "255.255.255.0"), QString("192.168.1.0"));
        QCOMPARE(networkAddressText("10.0.7.200", "255.255.252.0"), QString("10.0.4.0"));
    }

    void nextAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("next"); // empty: a null address
        QTest::newRow("the last octet steps up") << "10.0.0.1" << "10.0.0.2";
        QTest::newRow("254 becomes 255") << "10.0.0.254" << "10.0.0.255";
        QTest::newRow("255 carries into the next octet") << "10.0.0.255" << "10.0.1.0";
        QTest::newRow("a carry over three octets") << "10.255.255.255" << "11.0.0.0";
        QTest::newRow("all 255 has no next") << "255.255.255.255" << "";
        QTest::newRow("IPv6 has no next") << "::1" << "";
        QTest::newRow("a null address has no next") << "" << "";
    }
    void nextAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, next);
        const QHostAddress result = nextIPv4Address(QHostAddress(address));
        if (next.isEmpty())
            QVERIFY(result.isNull());
        else
            QCOMPARE(result, QHostAddress(next));
    }

    void sameSubnet()
    {
        const QHostAddress ip("192.168.1.23");
        const QHostAddress mask("255.255.255.0");
        QVERIFY(isSameSubnet(ip, QHostAddress("192.168.1.200"), mask));
        QVERIFY(!isSameSubnet(ip, QHostAddress("192.168.2.23"), mask));
        QVERIFY(isSameSubnet(ip, QHostAddress("192.168.2.23"), QHostAddress("255.255.0.0")));
    }

    void deviceKinds_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("type");
        for (int port : {5555, 555, 4778})
            QTest::addRow("%d is a fiscal register", port) << port << "Ккт";
        for (int port : {9100, 6001})
            QTest::addRow("%d is a printer", port) << port << "Принтер";
        for (int port : {8888, 4001})
            QTest::addRow("%d is an acquiring terminal", port) << port << "Эквайринг";
        for (int port : {0, 80, 9101, 65535})
            QTest::addRow("%d is unknown", port) << port << "Неизвестное устройство";
    }
    void deviceKinds()
    {
        QFETCH(int, port);
        QFETCH(QString, type);
        const QJsonObject device = deviceJsonForEndpoint(QHostAddress("10.0.0.7"), quint16(port));
        QCOMPARE(device, (QJsonObject{{"ip", "10.0.0.7"},
                                      {"port", port},
                                      {"macAddress", "48:00:44:44:66:55"},
                                      {"type", type}}));
    }

    // Scales have no port of their own, so no endpoint may be called scales.
    void noPortIsScales()
    {
        for (int port = 0; port <= 65535; ++port) {
            const QJsonObject device = deviceJsonForEndpoint(QHostAddress("10.0.0.7"), quint16(port));
            if (device.value("type").toString() == QStringLiteral("Весы"))
                QFAIL(qPrintable(QString("port %1 reads as scales").arg(port)));
        }
    }

    void addressesOfInjectedInterfaces()
    {
        setNetworkInterfaceSource([] {
            return QList<NetworkInterfaceRecord>{
                {"lo", upRunning | QNetworkInterface::IsLoopBack, QNetworkInterface::Loopback,
                 {addressEntryOf("127.0.0.1", "255.0.0.0")}},
                {"eth0", upRunning, QNetworkInterface::Ethernet,
                 {addressEntryOf("192.168.1.23", "255.255.255.0"),
                  addressEntryOf("169.254.3.4", "255.255.0.0"),
                  addressEntryOf("224.0.0.251", "255.255.255.255"),
                  addressEntryOf("fe80::1", "ffff:ffff:ffff:ffff::")}},
                {"wlan0", {}, QNetworkInterface::Wifi, {addressEntryOf("10.9.0.5", "255.255.0.0")}},
                {"tun0", upRunning, QNetworkInterface::Virtual,
                 {addressEntryOf("10.8.0.2", "255.255.255.0")}},
            };
        });
        QCOMPARE(localIPv4Addresses(), (QStringList{"192.168.1.23", "10.8.0.2"}));

        QCOMPARE(firstAddressInLocalSubnet({}), QString());
        QCOMPARE(firstAddressInLocalSubnet({"not an address", "10.9.0.1", "192.168.1.77", "10.8.0.1"}),
                 QString("192.168.1.77"));
        QCOMPARE(firstAddressInLocalSubnet({"127.0.0.5", "10.9.1.1"}), QString());

        const QJsonArray interfaces = localNetworkInterfaces();
        QCOMPARE(interfaces.size(), 3); // eth0's IPv4 entries; tun0 is virtual
        QCOMPARE(interfaces.at(0).toObject(),
                 (QJsonObject{{"name", "eth0"}, {"ip", "192.168.1.23"}, {"mask", "255.255.255.0"}}));
    }
};

VX4_REGISTER_TEST(TestNetworkInterfaces)
#include "tst_networkinterfaces.moc"
