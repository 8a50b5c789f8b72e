#include "logcapture.h"
#include "patience.h"
#include "shared/network/networkdevicescanner.h"
#include "testrunner.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace {
// A listener on `host` at `port` (0: any free port).
std::unique_ptr<QTcpServer> scannerListener(const QString &host, quint16 port = 0)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(host), port))
        return nullptr;
    return server;
}

// A port nothing listens on at 127.0.0.1 and 127.0.0.2.
quint16 closedScannerPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress("127.0.0.1"));
    return probe.serverPort();
}

QString endpointOf(const QJsonObject &device)
{
    return device.value("ip").toString() + ':' + QString::number(device.value("port").toInt());
}
}

class TestNetworkDeviceScanner : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Two listeners per host on the same two ports, so the order of the
        // records shows the order of the probes.
        m_first1 = scannerListener("127.0.0.1");
        QVERIFY(m_first1);
        m_portA = m_first1->serverPort();
        m_first2 = scannerListener("127.0.0.2", m_portA);
        m_second1 = scannerListener("127.0.0.1");
        QVERIFY(m_first2 && m_second1);
        m_portB = m_second1->serverPort();
        m_second2 = scannerListener("127.0.0.2", m_portB);
        QVERIFY2(m_second2, "could not listen on 127.0.0.2");
        m_closed = closedScannerPort();
    }
    void cleanup()
    {
        m_first1.reset();
        m_first2.reset();
        m_second1.reset();
        m_second2.reset();
    }

    void probesHostMajorAndReportsEachOpenPair()
    {
        NetworkDeviceScanner scanner({QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")},
                                     {m_portA, m_closed, m_portB});
        QCOMPARE(scanner.pairs().size(), 6);
        QSignalSpy devices(&scanner, &NetworkDeviceScanner::newDevice);
        QSignalSpy finished(&scanner, &NetworkDeviceScanner::finished);
        scanner.start();
        QVERIFY(finished.wait(kEventPatienceMs));

        QStringList order;
        for (const auto &args : devices)
            order << endpointOf(args.at(0).toJsonObject());
        const QString a = QString::number(m_portA), b = QString::number(m_portB);
        QCOMPARE(order, (QStringList{"127.0.0.1:" + a, "127.0.0.1:" + b, "127.0.0.2:" + a,
                                     "127.0.0.2:" + b}));
        QCOMPARE(devices.at(0).at(0).toJsonObject(),
                 (QJsonObject{{"ip", "127.0.0.1"},
                              {"port", int(m_portA)},
                              {"macAddress", "48:00:44:44:66:55"},
                              {"type", "Неизвестное устройство"},
                              {"connectionType", "ip"}}));

        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);

        // Without stop() a second start has nothing left to probe.
        scanner.start();
        QCOMPARE(finished.size(), 2);
        QTest::qWait(100);
        QCOMPARE(devices.size(), 4);
    }

    void stopMidProbeReportsNothingAndRestartsAtTheFirstPair()
    {
        NetworkDeviceScanner scanner({QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")},
                                     {m_portA});
        QSignalSpy devices(&scanner, &NetworkDeviceScanner::newDevice);
        QSignalSpy finished(&scanner, &NetworkDeviceScanner::finished);
        scanner.start(); // the connect is under way until the event loop runs
        scanner.stop();
        QTest::qWait(200);
        QCOMPARE(devices.size(), 0);
        QCOMPARE(finished.size(), 0);

        scanner.start();
        QVERIFY(finished.wait(kEventPatienceMs));
        QCOMPARE(devices.size(), 2);
        QCOMPARE(endpointOf(devices.at(0).at(0).toJsonObject()),
                 "127.0.0.1:" + QString::number(m_portA));
    }

    void emptyListWarnsAndFinishes()
    {
        LogCapture log;
        NetworkDeviceScanner scanner({}, {m_portA});
        QSignalSpy finished(&scanner, &NetworkDeviceScanner::finished);
        scanner.start();
        QCOMPARE(finished.size(), 1);
        const auto lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).message, QString("[NETWORK] op=scan status=error reason=addresses-empty"));
        QCOMPARE(lines.at(0).level, 2);
        QCOMPARE(QByteArray(lines.at(0).function), QByteArray("NetworkDeviceScanner::start"));
        QVERIFY(scanner.findChildren<QObject *>().isEmpty());
    }

private:
    std::unique_ptr<QTcpServer> m_first1, m_first2, m_second1, m_second2;
    quint16 m_portA = 0, m_portB = 0, m_closed = 0;
};

VX4_REGISTER_TEST(TestNetworkDeviceScanner)
#include "tst_networkdevicescanner.moc"
