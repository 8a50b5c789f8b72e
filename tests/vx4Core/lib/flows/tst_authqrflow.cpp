#include "appcore/appapiserviceenv.h"
#include "flows/authqrflow.h"
#include "logcapture.h"
#include "repos/envrepo.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/network/networkinterfaces.h"
#include "shared/network/networkinterfacesource.h"
#include "shiftflowfixture.h"
#include "testrunner.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QSignalSpy>

namespace {
const QString kAuthQr = QStringLiteral("auth_qr");
const QString kNoServer = QStringLiteral("Не удалось подключиться к серверу.");

QNetworkAddressEntry qrAddressEntry(const QString &ip, const QString &mask)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(ip));
    entry.setNetmask(QHostAddress(mask));
    return entry;
}

// This machine as the tests describe it: 192.168.1.10/24 on an interface
// that is up; 10.5.0.1/16 on one that is down.
void useQrInterfaces()
{
    setNetworkInterfaceSource([] {
        const QNetworkInterface::InterfaceFlags up =
            QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        return QList<NetworkInterfaceRecord>{
            {"lo", up | QNetworkInterface::IsLoopBack, QNetworkInterface::Loopback,
             {qrAddressEntry("127.0.0.1", "255.0.0.0")}},
            {"eth0", up, QNetworkInterface::Ethernet,
             {qrAddressEntry("192.168.1.10", "255.255.255.0")}},
            {"eth1", {}, QNetworkInterface::Ethernet, {qrAddressEntry("10.5.0.1", "255.255.0.0")}},
        };
    });
}

// A waiter terminal with the real API service (it sends nothing here).
struct QrPoint : ShiftFlowFixture
{
    VXAPI api;
    AppApiServiceEnv apiEnv{&env};
    VXApiService apiService{&apiEnv, &api};

    QrPoint()
    {
        services.apiService = &apiService;
        useQrInterfaces();
    }
    ~QrPoint() { setNetworkInterfaceSource({}); }

    QString storedConfig() const
    {
        return db.scalar("SELECT value FROM config WHERE key = 'waiter-config'").toString();
    }
    int demoRows() const
    {
        return count("SELECT (SELECT COUNT(*) FROM user_general) + (SELECT COUNT(*) FROM hall) + "
                     "(SELECT COUNT(*) FROM `table`) + (SELECT COUNT(*) FROM menu_category) + "
                     "(SELECT COUNT(*) FROM menu) + (SELECT COUNT(*) FROM payment_type) + "
                     "(SELECT COUNT(*) FROM shift)");
    }
};
}

// Binding a waiter terminal from a QR payload: the master's address chosen
// among this machine's subnets, the binding stored for a terminal without a
// user, and the terminal signed in; or the demo mode on an empty database.
class TestAuthQRFlow : public QObject
{
    Q_OBJECT

private slots:
    void subnetChoice_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("the first in a subnet wins")
            << QStringList{"172.16.0.9", "192.168.1.77", "192.168.1.78"} << "192.168.1.77";
        QTest::newRow("texts that are no address are skipped")
            << QStringList{"master.local", "", "192.168.1.5"} << "192.168.1.5";
        QTest::newRow("loopback entries do not count") << QStringList{"127.0.0.9"} << "";
        QTest::newRow("the mask decides") << QStringList{"10.1.255.255"} << "10.1.255.255";
        QTest::newRow("outside every subnet") << QStringList{"10.2.0.1"} << "";
    }
    void subnetChoice()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, chosen);
        const QList<QNetworkAddressEntry> entries{qrAddressEntry("127.0.0.1", "255.0.0.0"),
                                                  qrAddressEntry("192.168.1.10", "255.255.255.0"),
                                                  qrAddressEntry("10.1.2.3", "255.255.0.0")};
        QCOMPARE(firstAddressInSubnets(candidates, entries), chosen);
    }

    void bindsToTheMaster_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a foreign address, then one of this subnet")
            << QJsonObject{{"ip_hosts", QJsonArray{"172.16.0.9", "192.168.1.77"}}}
            << R"({"host_ip":"192.168.1.77","port":3000})";
        QTest::newRow("a host in this subnet, with port and user")
            << QJsonObject{{"host_ip", "192.168.1.20"}, {"port", 4100}, {"user_id", 5}}
            << R"({"host_ip":"192.168.1.20","port":4100,"user_id":5})";
        QTest::newRow("localhost without a subnet test")
            << QJsonObject{{"host_ip", "localhost"}} << R"({"host_ip":"localhost","port":3000})";
        QTest::newRow("127.0.0.1 without a subnet test")
            << QJsonObject{{"host_ip", "127.0.0.1"}, {"user_id", -3}}
            << R"({"host_ip":"127.0.0.1","port":3000})";
    }
    void bindsToTheMaster()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, stored);
        QrPoint point;
        QSignalSpy logged(&point.apiService, &IPointService::logged);

        QCOMPARE(point.texts(kAuthQr, payload), QStringList{"<false>"});

        QCOMPARE(point.storedConfig(), stored);
        const WaiterConfig current = point.env.waiterConfig.get();
        const QJsonObject storedJson = QJsonDocument::fromJson(stored.toUtf8()).object();
        QCOMPARE(current.host_ip, storedJson.value("host_ip").toString());
        QCOMPARE(current.user_id, payload.value("user_id").toInt());
        QVERIFY(point.env.deviceUuid.locked);
        QCOMPARE(logged.size(), 1);
    }

    void refusesWithoutAReachableMaster_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::newRow("no address at all") << QJsonObject{};
        QTest::newRow("an empty list") << QJsonObject{{"ip_hosts", QJsonArray{}}};
        QTest::newRow("a host outside the subnets; the list is not read")
            << QJsonObject{{"host_ip", "10.5.0.9"}, {"ip_hosts", QJsonArray{"192.168.1.7"}}};
        QTest::newRow("demo in other letter case is no address")
            << QJsonObject{{"host_ip", "DemoData"}};
    }
    void refusesWithoutAReachableMaster()
    {
        QFETCH(QJsonObject, payload);
        QrPoint point;
        QSignalSpy logged(&point.apiService, &IPointService::logged);
        LogCapture log;

        QCOMPARE(point.texts(kAuthQr, payload),
                 (QStringList{kNoServer, "Проверте настройки сети!"}));

        QCOMPARE(log.messages("[FLOW][AUTHQR]"),
                 QStringList{"[FLOW][AUTHQR] status=error reason=no-available-servers"});
        QCOMPARE(point.storedConfig(), QString());
        QVERIFY(!point.env.deviceUuid.locked);
        QVERIFY(point.env.waiterConfig.get().host_ip.isEmpty());
        QCOMPARE(logged.size(), 0);
        QCOMPARE(point.demoRows(), 0);
    }

    // A terminal whose configuration names a user keeps its stored binding
    // but takes the new one for now.
    void keepsTheBindingOfATerminalWithAUser()
    {
        QrPoint point;
        ENVRepo::insertENV("waiter-config", QStringLiteral(R"({"host_ip":"127.0.0.1","user_id":2})"));
        WaiterConfig held(QJsonObject{{"host_ip", "127.0.0.1"}});
        held.user_id = 2;
        point.env.waiterConfig.set(held);

        QCOMPARE(point.texts(kAuthQr, {{"host_ip", "192.168.1.30"}}), QStringList{"<false>"});

        QCOMPARE(point.storedConfig(), QString(R"({"host_ip":"127.0.0.1","user_id":2})"));
        QCOMPARE(point.env.waiterConfig.get().host_ip, QString("192.168.1.30"));
    }

    // " demodata " seeds the demo set, twice alike, and switches to the demo
    // configuration without storing it.
    void demoMode()
    {
        QrPoint point;
        QSignalSpy logged(&point.apiService, &IPointService::logged);
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);

        for (int round = 0; round < 2; ++round) {
            QCOMPARE(point.texts(kAuthQr, {{"host_ip", " demodata "}}), QStringList{"<false>"});
            QCOMPARE(point.demoRows(), 11);
        }
        QCOMPARE(point.db.scalar("SELECT pin FROM user_general WHERE id = 1").toString(),
                 QString("7391"));
        QCOMPARE(point.db.scalar("SELECT name FROM `table` WHERE uuid = 'demo-table-uuid-2'")
                     .toString(),
                 QString("Стол 2"));
        QCOMPARE(point.count("SELECT COUNT(*) FROM sync"), 0);
        QCOMPARE(point.storedConfig(), QString());
        const WaiterConfig demo = point.env.waiterConfig.get();
        QCOMPARE(demo.host_ip, QString("demodata"));
        QCOMPARE(demo.user_id, 1);
        QCOMPARE(demo.port, 3000);
        QCOMPARE(demo.ip_hosts, QStringList{"192.168.1.10"});
        QVERIFY(point.env.deviceUuid.locked);
        QCOMPARE(logged.size(), 2);
        QVERIFY(ShiftFlowFixture::announced(tables,
                                            TableSet({"shift", "order", "hall", "table"})));
    }

    // The demo set must never overwrite a real point's rows.
    void demoRefusedOnRealData_data()
    {
        QTest::addColumn<QString>("real");
        QTest::newRow("a user of the point") << "user";
        QTest::newRow("a stored domain") << "domain";
    }
    void demoRefusedOnRealData()
    {
        QFETCH(QString, real);
        QrPoint point;
        if (real == "user")
            QVERIFY(point.addUser(1, "0001"));
        else
            ENVRepo::insertENV("domain", QStringLiteral("cafe"));
        LogCapture log;

        QCOMPARE(point.texts(kAuthQr, {{"host_ip", "demodata"}}),
                 (QStringList{kNoServer, "Демо-режим недоступен"}));

        QCOMPARE(point.demoRows(), real == "user" ? 1 : 0);
        QCOMPARE(point.db.scalar("SELECT pin FROM user_general").toString(),
                 QString(real == "user" ? "0001" : ""));
        QVERIFY(!point.env.deviceUuid.locked);
        QCOMPARE(point.env.waiterConfig.get().host_ip, QString());
        QCOMPARE(log.messages("[FLOW][AUTHQR] status=error msg=").size(), 1);
    }

    // A failing statement takes the whole demo set back.
    void failedDemoStatementWritesNothing()
    {
        QrPoint point;
        QVERIFY(point.breakInserts("payment_type"));
        const QStringList result = point.texts(kAuthQr, {{"host_ip", "demodata"}});
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.at(0), kNoServer);
        QCOMPARE(point.demoRows(), 0);
        QVERIFY(!point.env.deviceUuid.locked);
    }
};

VX4_REGISTER_TEST(TestAuthQRFlow)
#include "tst_authqrflow.moc"
