#include "appcore/appenv.h"
#include "entities/receipt.h"
#include "logcapture.h"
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

// A plain client of the broker, connected, subscribed to nothing.
std::unique_ptr<MqttClient> plainClient(const MosquittoBroker &broker)
{
    auto client = std::make_unique<MqttClient>();
    client->setHostname(broker.host());
    client->setPort(broker.port());
    client->setUsername(broker.user());
    client->setPassword(broker.password());
    client->connectToHost();
    if (!QTest::qWaitFor([&] { return client->state() == MqttClient::Connected; }, ServiceWaitMs))
        return nullptr;
    return client;
}

// A data message as another terminal sends it: one order row.
QByteArray dataMessage(const QString &uuid, const QByteArray &comment, int updatedAt)
{
    const QJsonObject row{{"uuid", uuid}, {"comment", QString::fromUtf8(comment)}, {"updated_at", updatedAt}};
    return QJsonDocument(QJsonObject{{"from", "qu-dev-z"}, {"content", QJsonObject{{"order", QJsonArray{row}}}}})
        .toJson(QJsonDocument::Compact);
}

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
        // Without a uuid it could never be told gone.
        QTest::newRow("ids without a uuid are ignored")
            << QJsonObject{{"terminal_user_id", 5}} << false << -1 << -1;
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

    // A payload over the limit is dropped where it arrives, with one line;
    // the connection stays and the next message is applied.
    void aMessageOverTheLimitIsDroppedAndTheServiceLives()
    {
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->run();
        QVERIFY(connected(other));
        const std::unique_ptr<MqttClient> sender = plainClient(*m_broker);
        QVERIFY(sender);
        QTest::qWait(ShortMs);
        LogCapture capture;
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        QSignalSpy states(other.service.get(), &ILocalSyncDbService::connectedChanged);

        QByteArray tooBig = dataMessage("o1", "too big", 1);
        tooBig.insert(1, "\"pad\":\"" + QByteArray(MqttClient::MaxMessageBytes - tooBig.size() + 1 - 9, 'x') + "\",");
        QCOMPARE(qint64(tooBig.size()), MqttClient::MaxMessageBytes + 1);
        QVERIFY(sender->publish(POINT_TOPIC, tooBig, 1) >= 0);
        tooBig.clear();
        QVERIFY(sender->publish(POINT_TOPIC, dataMessage("o1", "fits", 2), 1) >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 4 * ServiceWaitMs);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o1'").toString(), QStringLiteral("fits"));
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.at(0).contains(QStringLiteral("reason=too-large")), qPrintable(dropped.at(0)));
        QCOMPARE(states.size(), 0);
        QVERIFY(other.service->isConnect());
    }

    // Received batches are applied one at a time, in the order they came:
    // every row replaces the stored one, so the last message must win.
    void dataMessagesAreAppliedInOrder()
    {
        Terminal other(*m_broker, "dev-b", 2, false);
        Listener listener(*m_broker);
        QVERIFY(listener.start());
        other.service->run();
        QVERIFY(connected(other));
        QTest::qWait(ShortMs);
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        constexpr int Messages = 30;
        for (int i = 1; i <= Messages; ++i)
            listener.client.publish(POINT_TOPIC, dataMessage("o1", QByteArray::number(i), i), 1);
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), Messages, 4 * ServiceWaitMs);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o1'").toString(),
                 QString::number(Messages));
    }

    // A big message is read off the GUI thread (and freed there too).
    void aBigMessageLeavesTheGuiThreadFree()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        master.service->setHeartbeatInterval(60000);
        master.service->run();
        QVERIFY(connected(master));
        // Plain clients: one sends, one hears the acknowledgement only.
        const std::unique_ptr<MqttClient> sender = plainClient(*m_broker);
        const std::unique_ptr<MqttClient> confirms = plainClient(*m_broker);
        QVERIFY(sender && confirms);
        int acknowledged = 0;
        connect(confirms.get(), &MqttClient::messageReceived, confirms.get(), [&] { ++acknowledged; });
        QVERIFY(confirms->subscribe(POINT_TOPIC + "/confirm", 1));
        QTest::qWait(ShortMs);

        // 40 MB of JSON; nothing in it for the updater.
        QJsonArray rows;
        for (int i = 0; i < 400000; ++i)
            rows.append(QJsonObject{{"uuid", QString::number(i)}, {"comment", QString(60, 'c')}, {"n", i}});
        const QByteArray payload =
            QJsonDocument(QJsonObject{{"message_uuid", "big"}, {"pad", rows}}).toJson(QJsonDocument::Compact);
        rows = QJsonArray();
        QVERIFY(payload.size() < MqttClient::MaxMessageBytes);
        QElapsedTimer inline_;
        inline_.start();
        QVERIFY(!QJsonDocument::fromJson(payload).isNull());
        const qint64 inlineMs = inline_.elapsed();

        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(2);
        connect(&ticker, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
        QVERIFY(sender->publish(POINT_TOPIC, payload, 1) >= 0);
        sinceTick.start();
        ticker.start();
        QTRY_COMPARE_WITH_TIMEOUT(acknowledged, 1, 4 * ServiceWaitMs);
        QTest::qWait(200);
        ticker.stop();
        qInfo() << "payload bytes" << payload.size() << "inline read ms" << inlineMs
                << "longest GUI stall ms" << longestStall;
        // 100 ms at most; on a machine so loaded that the read alone takes
        // longer, a quarter of that read.
        QVERIFY2(longestStall < qMax<qint64>(inlineMs / 4, 100),
                 qPrintable(QStringLiteral("stall %1 ms, inline read %2 ms").arg(longestStall).arg(inlineMs)));
    }

    // Heartbeats of a thousand terminals: the list holds no more than the
    // limit, and a terminal that falls silent leaves it.
    void distinctHeartbeatsKeepTheDeviceListBounded()
    {
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        other.service->setDeviceSilence(3000);
        LocalDeviceModel model;
        connect(other.service.get(), &ILocalSyncDbService::heartbitDevice, &model,
                &LocalDeviceModel::onHeartbitDevice);
        connect(other.service.get(), &ILocalSyncDbService::deviceDisconnected, &model,
                &LocalDeviceModel::onDeviceDisconnected);
        Listener listener(*m_broker);
        QVERIFY(listener.start());
        other.service->run();
        QVERIFY(connected(other));
        QTest::qWait(ShortMs);
        LogCapture capture;
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        for (int i = 0; i < 1000; ++i) {
            const QJsonObject heartbeat{{"from", QStringLiteral("qu-t%1").arg(i)}, {"type", "terminal"},
                                        {"uuid", QStringLiteral("t%1").arg(i)}, {"terminal_user_id", 100 + i}};
            listener.client.publish(POINT_TOPIC + "/heartbeat", QJsonDocument(heartbeat).toJson(), 1);
        }
        // Messages are handled in order: once this is applied, so are they.
        listener.client.publish(POINT_TOPIC, dataMessage("o1", "after", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 4 * ServiceWaitMs);
        QVERIFY2(model.rowCount() <= MqttSyncDBService::MaxHeardDevices, qPrintable(QString::number(model.rowCount())));
        QVERIFY(model.rowCount() > 0);
        QVERIFY(!capture.messages(QStringLiteral("[MQTT] op=heartbeat status=ignored reason=too-many-devices")).isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 4 * ServiceWaitMs);
        // Room again for a terminal that speaks up.
        listener.client.publish(POINT_TOPIC + "/heartbeat", QJsonDocument(QJsonObject{{"uuid", "late"}}).toJson(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, ServiceWaitMs);
        QCOMPARE(model.devices().at(0).uuid, QStringLiteral("late"));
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
