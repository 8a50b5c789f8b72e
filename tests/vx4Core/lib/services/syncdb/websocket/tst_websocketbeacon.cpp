#include "logcapture.h"
#include "services/syncdb/websocket/websocketbeacon.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {
const QHostAddress LOOPBACK_BROADCAST(QStringLiteral("127.255.255.255"));

BeaconTargets loopbackNetwork()
{
    return {{{LOOPBACK_BROADCAST}}, {}};
}

BeaconTargets noNetwork()
{
    return {};
}

// A UDP port that nothing holds right now.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// Whether a socket that refuses sharing could take the port: only when no
// socket holds it.
bool portIsFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
}

// Sets an environment variable for one scope; restores (or removes) it after.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};
}

// Every beacon here announces to the loopback broadcast address only. On
// Linux a datagram to 127.0.0.1 reaches only the socket bound last to the
// shared port, a broadcast reaches all of them.
class TestWebSocketBeacon : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScopedEnv> m_beaconOn; // the test programs run with the beacon off

private slots:
    void init() { m_beaconOn = std::make_unique<ScopedEnv>("VX4_BEACON_OFF", QByteArray()); }
    void cleanup() { m_beaconOn.reset(); }

    void twoTerminalsFindEachOther()
    {
        const quint16 port = freeUdpPort();
        LogCapture log;
        WebSocketBeacon first(port, 4001, &loopbackNetwork);
        WebSocketBeacon second(port, 4002, &loopbackNetwork);
        QSignalSpy firstFound(&first, &WebSocketBeacon::peerDiscovered);
        QSignalSpy secondFound(&second, &WebSocketBeacon::peerDiscovered);

        first.start(); // hears only its own announcement, and drops it
        QVERIFY(first.isBound());
        second.start();
        // The first hears the announcement and answers the sender's port,
        // which only the second (bound last) receives.
        QTRY_COMPARE(firstFound.size(), 1);
        QTRY_COMPARE(secondFound.size(), 1);
        QCOMPARE(firstFound.at(0), (QList<QVariant>{"127.0.0.1", QVariant::fromValue(ushort(4002))}));
        QCOMPARE(secondFound.at(0), (QList<QVariant>{"127.0.0.1", QVariant::fromValue(ushort(4001))}));
        QCOMPARE(log.messages(QStringLiteral("[SYNCDB] op=start status=ok discovery-port=%1 ws-port=4001").arg(port)).size(), 1);
    }

    void datagramsAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("reported"); // the port reported, 0 for none
        QTest::addColumn<bool>("answered");
        QTest::newRow("announcement") << QByteArray("VQPEER:5000") << 5000 << true;
        QTest::newRow("answer is reported, not answered") << QByteArray("VQPEER-ACK:5001") << 5001 << false;
        QTest::newRow("blanks around the digits") << QByteArray("VQPEER: 3000 ") << 3000 << true;
        QTest::newRow("port 0") << QByteArray("VQPEER:0") << 0 << false;
        QTest::newRow("no digits") << QByteArray("VQPEER:") << 0 << false;
        QTest::newRow("trailing letter") << QByteArray("VQPEER:3000x") << 0 << false;
        QTest::newRow("above 65535") << QByteArray("VQPEER:65536") << 0 << false;
        QTest::newRow("foreign tag") << QByteArray("HELLO:3000") << 0 << false;
        QTest::newRow("own announcement heard back") << QByteArray("VQPEER:4001") << 0 << false;
    }

    void datagramsAreCheckedBeforeUse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, reported);
        QFETCH(bool, answered);
        const quint16 port = freeUdpPort();
        WebSocketBeacon beacon(port, 4001, &noNetwork);
        QSignalSpy found(&beacon, &WebSocketBeacon::peerDiscovered);
        beacon.start();
        QVERIFY(beacon.isBound());

        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        peer.writeDatagram(datagram, QHostAddress::LocalHost, port);
        // A good answer behind it: a bad datagram never blocks the next one.
        peer.writeDatagram("VQPEER-ACK:6000", QHostAddress::LocalHost, port);
        QTRY_VERIFY(!found.isEmpty() && found.last().at(1).value<ushort>() == 6000);

        QCOMPARE(found.size(), reported ? 2 : 1);
        if (reported) {
            QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(found.at(0).at(1).value<ushort>(), ushort(reported));
        }
        // An answer goes back to the announcing socket's own port; it was
        // written before the good answer was handled.
        QCOMPARE(peer.hasPendingDatagrams(), answered);
        if (answered) {
            QByteArray ack(int(peer.pendingDatagramSize()), '\0');
            peer.readDatagram(ack.data(), ack.size());
            QCOMPARE(ack, QByteArray("VQPEER-ACK:4001"));
        }
    }

    void networkChangesReportWaitingAndAvailable()
    {
        const quint16 port = freeUdpPort();
        bool networkUp = false;
        WebSocketBeacon beacon(port, 4001, [&] { return networkUp ? loopbackNetwork() : noNetwork(); });
        QSignalSpy waiting(&beacon, &WebSocketBeacon::waitingForNetwork);
        QSignalSpy available(&beacon, &WebSocketBeacon::networkAvailable);
        LogCapture log;

        beacon.start();
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(log.messages("[SYNCDB] op=beacon status=waiting-for-network reason=no-broadcast-interfaces").size(), 1);
        beacon.onNetworkChanged(); // still nothing: no second signal
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(available.size(), 0);

        networkUp = true;
        beacon.onNetworkChanged();
        QCOMPARE(available.size(), 1);
        QCOMPARE(log.messages("[SYNCDB] op=network-changed beacon-interfaces=1").size(), 1);
        beacon.onNetworkChanged();
        QCOMPARE(available.size(), 1);

        networkUp = false;
        beacon.onNetworkChanged();
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(log.messages("[SYNCDB] op=network-changed beacon-interfaces=0").size(), 2);

        beacon.stop(); // a stopped beacon ignores changes
        networkUp = true;
        beacon.onNetworkChanged();
        QCOMPARE(available.size(), 1);
        QVERIFY(!beacon.isBound());
    }

    void stopReleasesThePortAndStartBindsAgain()
    {
        const quint16 port = freeUdpPort();
        WebSocketBeacon beacon(port, 4001, &noNetwork);
        QSignalSpy found(&beacon, &WebSocketBeacon::peerDiscovered);
        beacon.start();
        QVERIFY(beacon.isBound());
        QVERIFY(!portIsFree(port));
        beacon.stop();
        QVERIFY(!beacon.isBound());
        QVERIFY(portIsFree(port));

        beacon.start();
        QVERIFY(beacon.isBound());
        QUdpSocket peer;
        peer.writeDatagram("VQPEER:5000", QHostAddress::LocalHost, port);
        QTRY_COMPARE(found.size(), 1);
    }

    void aBusyPortLeavesTheBeaconWaiting()
    {
        const quint16 port = freeUdpPort();
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
        WebSocketBeacon beacon(port, 4001, &loopbackNetwork);
        QSignalSpy waiting(&beacon, &WebSocketBeacon::waitingForNetwork);
        QSignalSpy available(&beacon, &WebSocketBeacon::networkAvailable);
        LogCapture log;
        beacon.start();
        QVERIFY(!beacon.isBound());
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(log.messages(QStringLiteral("[SYNCDB] op=start status=error reason=udp-bind-failed port=%1").arg(port)).size(), 1);

        holder.close();
        beacon.onNetworkChanged(); // binds now and announces
        QVERIFY(beacon.isBound());
        QCOMPARE(available.size(), 1);
    }

    void switchedOffOpensNoSocket()
    {
        const ScopedEnv off("VX4_BEACON_OFF", "1");
        const quint16 port = freeUdpPort();
        WebSocketBeacon beacon(port, 4001, &loopbackNetwork);
        QSignalSpy waiting(&beacon, &WebSocketBeacon::waitingForNetwork);
        beacon.start();
        beacon.onNetworkChanged();
        QVERIFY(!beacon.isBound());
        QVERIFY(beacon.findChildren<QUdpSocket *>().isEmpty());
        QVERIFY(portIsFree(port));
        QCOMPARE(waiting.size(), 0);
    }

    void environmentSwitches_data()
    {
        QTest::addColumn<QByteArray>("discoveryPort");
        QTest::addColumn<int>("expectedPort");
        QTest::addColumn<QByteArray>("targets");
        QTest::addColumn<QStringList>("expectedTargets");
        QTest::newRow("unset") << QByteArray() << 45678 << QByteArray() << QStringList();
        QTest::newRow("set") << QByteArray("47001") << 47001
                             << QByteArray("127.255.255.255, 127.0.0.2")
                             << QStringList{"127.255.255.255", "127.0.0.2"};
        QTest::newRow("malformed values fall back")
            << QByteArray("70000") << 45678 << QByteArray("127.255.255.255,nonsense")
            << QStringList{"127.255.255.255"};
        // The system's parser reads "0" as 0.0.0.0 and "127.1" as 127.0.0.1.
        QTest::newRow("shorthand addresses are no targets")
            << QByteArray("47001") << 47001 << QByteArray("0,127.1,0x7f.0.0.1,127.255.255.255")
            << QStringList{"127.255.255.255"};
    }

    void environmentSwitches()
    {
        QFETCH(QByteArray, discoveryPort);
        QFETCH(int, expectedPort);
        QFETCH(QByteArray, targets);
        QFETCH(QStringList, expectedTargets);
        const ScopedEnv portVariable("VX4_DISCOVERY_PORT", discoveryPort);
        const ScopedEnv targetsVariable("VX4_BEACON_TARGETS", targets);
        QCOMPARE(WebSocketBeacon::configuredDiscoveryPort(), quint16(expectedPort));
        if (targets.isNull())
            return; // the machine's own networks: nothing to compare
        const BeaconTargets chosen = WebSocketBeacon::defaultTargets();
        QStringList listed;
        for (const QList<QHostAddress> &network : chosen.networks) {
            QCOMPARE(network.size(), 1); // each listed target is a network of its own
            listed << network.first().toString();
        }
        QCOMPARE(listed, expectedTargets);
        QVERIFY(chosen.uncounted.isEmpty()); // nothing else is sent
    }
};

VX4_REGISTER_TEST(TestWebSocketBeacon)
#include "tst_websocketbeacon.moc"
