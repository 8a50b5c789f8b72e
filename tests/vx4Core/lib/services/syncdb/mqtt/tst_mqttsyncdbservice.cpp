#include "appcore/appenv.h"
#include "entities/receipt.h"
#include "logic/logicservice.h"
#include "models/localdevicemodel.h"
#include "models/syncmodel.h"
#include "mosquittobroker.h"
#include "pointdbfixture.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int ServiceWaitMs = 8000;
constexpr int ShortMs = 150;
const QString DOMAIN = QStringLiteral("demo");
const int POINT_ID = 7;
const QString POINT_TOPIC = QStringLiteral("demo/point/7");

// One terminal: its environment and its MQTT back end.
struct Terminal
{
    Terminal(const MosquittoBroker &broker, const QString &uuid, int userId, bool master)
    {
        env.initialLoadPending = false;
        env.deviceUuid.set(uuid);
        env.pointDomain.set(DOMAIN);
        PointConfig point;
        point.id = POINT_ID;
        env.pointConfig.set(point);
        TermianlConfig terminal;
        terminal.user_id = userId;
        terminal.name = QStringLiteral("terminal ") + uuid;
        terminal.is_master = master;
        env.terminalConfig.set(terminal);
        MqttConfig config;
        config.enabled = true;
        config.host = broker.host();
        config.port = broker.port();
        config.login = broker.user();
        config.password = broker.password();
        config.offline_check_timeout = ShortMs;
        env.mqttConfig.set(config);
        service = std::make_unique<MqttSyncDBService>(&env, &logic);
        service->setDebounceInterval(ShortMs);
        service->setHeartbeatInterval(ShortMs);
    }

    void setEnabled(bool enabled)
    {
        MqttConfig config = env.mqttConfig.get();
        config.enabled = enabled;
        env.mqttConfig.set(config);
    }

    AppEnv env;
    LogicService logic{&env};
    std::unique_ptr<MqttSyncDBService> service;
};

bool connected(const Terminal &t)
{
    return QTest::qWaitFor([&] { return t.service->isConnect(); }, ServiceWaitMs);
}

// A plain client on the point's topic tree that records what passes.
struct Listener
{
    explicit Listener(const MosquittoBroker &broker)
    {
        client.setHostname(broker.host());
        client.setPort(broker.port());
        client.setUsername(broker.user());
        client.setPassword(broker.password());
        QObject::connect(&client, &MqttClient::messageReceived, &client,
                         [this](const QString &topic, const QByteArray &payload) {
                             messages.append({topic, QJsonDocument::fromJson(payload).object()});
                         });
    }

    bool start()
    {
        client.connectToHost();
        if (!QTest::qWaitFor([&] { return client.state() == MqttClient::Connected; }, ServiceWaitMs))
            return false;
        // Subscribed once our own probe comes back.
        const QString probe = POINT_TOPIC + QStringLiteral("/probe");
        client.subscribe(POINT_TOPIC + QStringLiteral("/#"), 1);
        client.publish(probe, "{}", 1);
        return QTest::qWaitFor([&] { return !on(probe).isEmpty(); }, ServiceWaitMs);
    }

    QList<QJsonObject> on(const QString &topic) const
    {
        QList<QJsonObject> found;
        for (const auto &[t, message] : messages) {
            if (t == topic)
                found.append(message);
        }
        return found;
    }

    MqttClient client;
    QList<QPair<QString, QJsonObject>> messages;
};

Sync journalRow(const QString &uuid, const QString &table, const QJsonObject &body)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = uuid;
    row.name = table;
    row.body = body;
    row.body.insert("uuid", uuid);
    return row;
}
}

// Two terminals of one point on a real loopback broker.
class TestMqttSyncDBService : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        m_broker = std::make_unique<MosquittoBroker>();
        QVERIFY2(m_broker->start(), qPrintable(m_broker->error()));
    }
    void cleanup()
    {
        m_broker.reset();
        m_db.reset();
    }

    void aChangeOfOneTerminalIsAppliedByTheOther()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        Terminal other(*m_broker, "dev-b", 2, false);
        Listener listener(*m_broker);
        QVERIFY(listener.start());
        master.service->run();
        other.service->run();
        QVERIFY(connected(master) && connected(other));
        QCOMPARE(master.service->pointTopic(), POINT_TOPIC);
        QTest::qWait(ShortMs); // both subscriptions are in place

        QSignalSpy masterApplied(master.service.get(), &ILocalSyncDbService::updateEnvEntity);
        QSignalSpy otherApplied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        QSignalSpy backSync(master.service.get(), &ILocalSyncDbService::needBackSync);

        // Two rows of one entity leave as one body, the later values winning.
        master.service->publish({journalRow("o1", "order", {{"comment", "a"}, {"number", "1"}, {"updated_at", 1}})});
        master.service->publish({journalRow("o1", "order", {{"comment", "b"}, {"updated_at", 2}})});
        QTRY_COMPARE_WITH_TIMEOUT(otherApplied.size(), 1, ServiceWaitMs);
        QCOMPARE(otherApplied.at(0).at(0).toString(), QStringLiteral("order"));
        QCOMPARE(m_db->scalar("SELECT comment || number FROM `order` WHERE uuid = 'o1'").toString(),
                 QStringLiteral("b1"));

        const QList<QJsonObject> data = listener.on(POINT_TOPIC);
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).value("from").toString(), master.env.shortAppName.get() + "-dev-a");
        const QJsonArray orders = data.at(0).value("content").toObject().value("order").toArray();
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.at(0).toObject().value("comment").toString(), QStringLiteral("b"));
        QCOMPARE(orders.at(0).toObject().value("number").toString(), QStringLiteral("1"));

        // The sender ignores its own message; the non-master sends no acknowledgement.
        QTest::qWait(2 * ShortMs);
        QCOMPARE(masterApplied.size(), 0);
        QCOMPARE(backSync.size(), 0);
        QVERIFY(listener.on(POINT_TOPIC + "/confirm").isEmpty());

        // The other way round, from a change journalled on the other terminal:
        // the master applies, acknowledges and forwards to the server.
        Receipt receipt;
        receipt.uuid = QStringLiteral("r1");
        receipt.set_order_uuid(QStringLiteral("o1"));
        receipt.set_updated_at(1);
        QFuture<void> journalled = other.env.syncModel->insert(receipt);
        QTRY_VERIFY_WITH_TIMEOUT(journalled.isFinished(), ServiceWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 1, ServiceWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(listener.on(POINT_TOPIC + "/confirm").size(), 1, ServiceWaitMs);
        QCOMPARE(listener.on(POINT_TOPIC + "/confirm").at(0),
                 QJsonObject({{"message_uuid", ""}}));
        QCOMPARE(m_db->scalar("SELECT order_uuid FROM receipt WHERE uuid = 'r1'").toString(),
                 QStringLiteral("o1"));
    }

    void heartbeatsBecomeKnownDevices()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        Terminal other(*m_broker, "dev-b", 2, false);
        LocalDeviceModel model;
        connect(other.service.get(), &ILocalSyncDbService::heartbitDevice, &model,
                &LocalDeviceModel::onHeartbitDevice);
        master.service->run();
        other.service->run();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, ServiceWaitMs);
        const LocalDevice heard = model.devices().at(0);
        QCOMPARE(heard.uuid, QStringLiteral("dev-a"));
        QCOMPARE(heard.name, QStringLiteral("terminal dev-a"));
        QCOMPARE(heard.type, QStringLiteral("terminal"));
        QCOMPARE(heard.real_terminal_user_id, 1);
        QVERIFY(heard.is_master && heard.online);
        QCOMPARE(model.onlineTerminalIds(), QSet<int>{1});
        QTest::qWait(3 * ShortMs); // more heartbeats, still one row, never our own
        QCOMPARE(model.rowCount(), 1);
    }

    void receivedHeartbeatsAreRead_data()
    {
        QTest::addColumn<QJsonObject>("heartbeat");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("terminalId");
        QTest::addColumn<int>("realId");
        QTest::newRow("without real_terminal_user_id the terminal id matches")
            << QJsonObject{{"uuid", "x"}, {"terminal_user_id", 5}} << true << 5 << 5;
        QTest::newRow("a real_terminal_user_id of its own")
            << QJsonObject{{"uuid", "x"}, {"terminal_user_id", 5}, {"real_terminal_user_id", 9}} << true << 5 << 9;
        QTest::newRow("a uuid without ids") << QJsonObject{{"uuid", "x"}} << true << -1 << -1;
        QTest::newRow("neither an id nor a uuid is ignored")
            << QJsonObject{{"name", "ghost"}} << false << -1 << -1;
        QTest::newRow("another application's prefix is another sender")
            << QJsonObject{{"from", "kt-dev-b"}, {"uuid", "dev-b"}} << true << -1 << -1;
    }
    void receivedHeartbeatsAreRead()
    {
        QFETCH(QJsonObject, heartbeat);
        QFETCH(bool, reported);
        QFETCH(int, terminalId);
        QFETCH(int, realId);
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        Listener listener(*m_broker);
        QVERIFY(listener.start());
        other.service->run();
        QVERIFY(connected(other));
        QTest::qWait(ShortMs);
        QSignalSpy heard(other.service.get(), &ILocalSyncDbService::heartbitDevice);
        listener.client.publish(POINT_TOPIC + "/heartbeat", QJsonDocument(heartbeat).toJson(), 1);
        // A marker after it: once the marker is through, the heartbeat was handled.
        const QJsonObject marker{{"uuid", "marker"}};
        listener.client.publish(POINT_TOPIC + "/heartbeat", QJsonDocument(marker).toJson(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty() && heard.last().at(0).value<LocalDevice>().uuid == "marker", ServiceWaitMs);
        QCOMPARE(heard.size(), reported ? 2 : 1);
        if (reported) {
            const LocalDevice device = heard.at(0).at(0).value<LocalDevice>();
            QCOMPARE(device.terminal_user_id, terminalId);
            QCOMPARE(device.real_terminal_user_id, realId);
            QVERIFY(device.online);
            QVERIFY(device.lastHeartbeat > 0);
        }
    }

    void rowsQueuedWhileDisconnectedGoOutOnReconnect()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        Terminal other(*m_broker, "dev-b", 2, false);
        master.service->run();
        other.service->run();
        QVERIFY(connected(master) && connected(other));

        // Long enough for the other terminal to be back and subscribed first.
        master.service->setDebounceInterval(1500);
        m_broker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!master.service->isConnect(), ServiceWaitMs);
        QSignalSpy otherApplied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        master.service->publish({journalRow("o9", "order", {{"comment", "offline"}, {"updated_at", 1}})});
        master.service->forceSync(); // a send attempt while down keeps the rows
        QVERIFY(m_broker->start());
        QTRY_COMPARE_WITH_TIMEOUT(otherApplied.size(), 1, ServiceWaitMs);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o9'").toString(),
                 QStringLiteral("offline"));
    }

    void switchingTheRecordOffDisconnectsAndOnConnects()
    {
        Terminal terminal(*m_broker, "dev-a", 1, true);
        terminal.service->run();
        QVERIFY(connected(terminal));
        terminal.setEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(terminal.service->clientState(), MqttClient::Disconnected, ServiceWaitMs);
        QTest::qWait(3 * ShortMs); // no retry while switched off
        QCOMPARE(terminal.service->clientState(), MqttClient::Disconnected);
        terminal.setEnabled(true);
        QVERIFY(connected(terminal));
    }

    void aWrongPasswordKeepsRetryingQuietly()
    {
        Terminal terminal(*m_broker, "dev-a", 1, true);
        MqttConfig config = terminal.env.mqttConfig.get();
        config.password = QStringLiteral("wrong");
        terminal.env.mqttConfig.set(config);
        QSignalSpy changes(terminal.service.get(), &ILocalSyncDbService::connectedChanged);
        terminal.service->run();
        // Connecting, Disconnected, then the next attempt after the offline check.
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 4, ServiceWaitMs);
        QVERIFY(!terminal.service->isConnect());
    }

private:
    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<MosquittoBroker> m_broker;
};

VX4_REGISTER_TEST(TestMqttSyncDBService)

#include "tst_mqttsyncdbservice.moc"
