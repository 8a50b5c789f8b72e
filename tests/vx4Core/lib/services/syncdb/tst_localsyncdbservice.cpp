#include "appcore/appenv.h"
#include "logic/logicservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {
PointTerminal listedTerminal(int id, const QString &type, const QString &name)
{
    PointTerminal terminal;
    terminal.terminal_user_id = id;
    terminal.type = type;
    terminal.name = name;
    return terminal;
}

LocalDevice heardDevice(int id, const QString &uuid)
{
    LocalDevice device;
    device.name = QStringLiteral("Terminal %1").arg(id);
    device.uuid = uuid;
    device.type = QStringLiteral("terminal");
    device.terminal_user_id = id;
    device.real_terminal_user_id = id;
    device.online = true;
    return device;
}

QSet<int> announcedSet(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<QSet<int>>();
}

// A terminal whose own user id is 5, with its peer server on a free port
// and no beacon.
struct LocalSyncFixture
{
    LocalSyncFixture()
    {
        qputenv("VX4_BEACON_OFF", "1"); // the peer servers run, nothing announces them
        env.initialLoadPending = false;
        TermianlConfig terminal;
        terminal.user_id = 5;
        terminal.point_uuid = QStringLiteral("point-1");
        env.terminalConfig.set(terminal);
        WaiterConfig waiter;
        waiter.port = 0;
        env.waiterConfig.set(waiter);
        PointTerminalConfig listed;
        listed.terminals = {listedTerminal(5, "terminal", "Bar"), listedTerminal(7, "kitchen", "Hot")};
        env.pointTerminalConfig.set(listed);
    }

    PointDbFixture db{PointDbFixture::Started};
    AppEnv env;
    LogicService logic{&env};
};
}

class TestLocalSyncDBService : public QObject
{
    Q_OBJECT
private slots:
    void runBuildsOneBackendUntilStopped()
    {
        LocalSyncFixture f;
        LocalSyncDBService service(&f.env, &f.logic);
        QVERIFY(!service.isConnect());
        service.stop();      // nothing to stop
        service.forceSync(); // nothing to sync
        QVERIFY(service.enable());
        QCOMPARE(service.type(), QStringLiteral("websocket"));

        service.run();
        QPointer<ILocalSyncDbService> first = service.backend();
        QVERIFY(qobject_cast<WebSocketPeer *>(first.data()));
        QVERIFY(static_cast<WebSocketPeer *>(first.data())->isListening());
        service.run();
        QCOMPARE(service.backend(), first.data());
        QCOMPARE(service.findChildren<ILocalSyncDbService *>().size(), 1);

        service.stop();
        QVERIFY(!service.backend());
        service.stop();
        QTRY_VERIFY(first.isNull());
        service.run();
        QVERIFY(service.backend());
        QCOMPARE(service.findChildren<ILocalSyncDbService *>().size(), 1);
    }

    void theTypeChoosesTheBackend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("backend");
        QTest::newRow("websocket builds the peer mesh") << "websocket" << "WebSocketPeer";
        QTest::newRow("mqtt builds the MQTT service") << "mqtt" << "MqttSyncDBService";
        QTest::newRow("another letter case builds nothing") << "Mqtt" << "";
        QTest::newRow("an empty type builds nothing") << "" << "";
    }

    void theTypeChoosesTheBackend()
    {
        QFETCH(QString, type);
        QFETCH(QString, backend);
        LocalSyncFixture f;
        LocalSyncDBService service(&f.env, &f.logic);
        QSignalSpy typeChanged(&service, &LocalSyncDBService::typeChanged);
        LocalSyncConfig config;
        config.type = type;
        f.env.localSyncConfig.set(config);
        QCOMPARE(typeChanged.count(), type == "websocket" ? 0 : 1);
        QCOMPARE(service.enable(), !type.isEmpty());

        service.run();
        if (backend.isEmpty()) {
            QVERIFY(!service.backend());
            QVERIFY(!service.isConnect());
            service.forceSync();
        } else {
            QVERIFY(service.backend());
            QCOMPARE(service.backend()->metaObject()->className(), backend.toLatin1());
        }
        service.stop();
    }

    // The terminal itself (user 5) is left out of its own list; the other
    // listed terminal waits offline for a heartbeat.
    void seedingListsTheOtherTerminals()
    {
        LocalSyncFixture f;
        LocalSyncDBService service(&f.env, &f.logic);
        LocalDeviceModel *model = service.deviceModel();
        QAbstractItemModelTester tester(model);
        QCOMPARE(model->devices().size(), 1);
        const LocalDevice hot = model->devices().first();
        QCOMPARE(hot.name, QStringLiteral("Hot"));
        QCOMPARE(hot.type, QStringLiteral("kitchen"));
        QCOMPARE(hot.terminal_user_id, 7);
        QCOMPARE(hot.real_terminal_user_id, 7);
        QVERIFY(hot.uuid.isEmpty());
        QVERIFY(!hot.online);
        QVERIFY(service.onlineTerminalIds().isEmpty());

        // The same terminals in another order are the same configuration.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        PointTerminalConfig reordered;
        reordered.terminals = {listedTerminal(7, "kitchen", "Hot"), listedTerminal(5, "terminal", "Bar")};
        f.env.pointTerminalConfig.set(reordered);
        QCOMPARE(resets.count(), 0);

        // A new list re-seeds, keeping a listed terminal that is online.
        service.run();
        emit service.backend()->heartbitDevice(heardDevice(7, "qu-seven"));
        PointTerminalConfig grown = reordered;
        grown.terminals.append(listedTerminal(9, "terminal", "Hall"));
        f.env.pointTerminalConfig.set(grown);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->devices().size(), 2);
        QCOMPARE(model->devices().at(0).uuid, QStringLiteral("qu-seven"));
        QVERIFY(model->devices().at(0).online);
        QVERIFY(!model->devices().at(1).online);
        service.stop();
    }

    // Every heartbeat and every disconnection announces the online set; a
    // listed terminal stays offline, an unlisted device goes.
    void heartbeatsAndDisconnectionsAreAnnounced()
    {
        LocalSyncFixture f;
        LocalSyncDBService service(&f.env, &f.logic);
        QAbstractItemModelTester tester(service.deviceModel());
        service.run();
        ILocalSyncDbService *backend = service.backend();
        QSignalSpy announced(&service, &LocalSyncDBService::onlineTerminalsChanged);

        emit backend->heartbitDevice(heardDevice(7, "qu-seven"));
        emit backend->heartbitDevice(heardDevice(9, "qu-nine"));
        emit backend->heartbitDevice(heardDevice(9, "qu-nine"));
        QCOMPARE(announced.count(), 3);
        QCOMPARE(announcedSet(announced, 0), QSet<int>({7}));
        QCOMPARE(announcedSet(announced, 1), QSet<int>({7, 9}));
        QCOMPARE(announcedSet(announced, 2), QSet<int>({7, 9}));
        QCOMPARE(service.deviceModel()->rowCount(), 2);

        emit backend->deviceDisconnected("qu-seven");
        QCOMPARE(announcedSet(announced, 3), QSet<int>({9}));
        QCOMPARE(service.deviceModel()->rowCount(), 2);
        const LocalDevice kept = service.deviceModel()->devices().first();
        QCOMPARE(kept.real_terminal_user_id, 7);
        QVERIFY(kept.uuid.isEmpty());
        QVERIFY(!kept.online);

        emit backend->deviceDisconnected("qu-nine");
        QCOMPARE(announcedSet(announced, 4), QSet<int>());
        QCOMPARE(service.deviceModel()->rowCount(), 1);
        service.stop();
    }

    // The MQTT backend tells a silent device by uuid and type: the list
    // drops exactly those rows and the online set is announced.
    void mqttSilenceDropsThatDeviceOnly()
    {
        LocalSyncFixture f;
        LocalSyncConfig config;
        config.type = QStringLiteral("mqtt");
        f.env.localSyncConfig.set(config);
        LocalSyncDBService service(&f.env, &f.logic);
        QAbstractItemModelTester tester(service.deviceModel());
        service.run();
        auto *mqtt = qobject_cast<MqttSyncDBService *>(service.backend());
        QVERIFY(mqtt);
        LocalDevice waiter = heardDevice(9, "qu-seven");
        waiter.type = QStringLiteral("waiter");
        emit mqtt->heartbitDevice(heardDevice(7, "qu-seven"));
        emit mqtt->heartbitDevice(waiter);
        QSignalSpy announced(&service, &LocalSyncDBService::onlineTerminalsChanged);

        emit mqtt->deviceSilent("qu-seven", "terminal");
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announcedSet(announced, 0), QSet<int>({9}));
        QCOMPARE(service.deviceModel()->rowCount(), 2);
        QVERIFY(!service.deviceModel()->devices().at(0).online); // listed, kept offline
        emit mqtt->deviceSilent("qu-seven", "waiter");
        QCOMPARE(service.deviceModel()->rowCount(), 1);
        service.stop();
    }

    // The backend's signals come out under the service's name until it is
    // stopped; nothing the discarded backend says gets through.
    void relaysEndWithStop()
    {
        LocalSyncFixture f;
        LocalSyncDBService service(&f.env, &f.logic);
        service.run();
        auto *peer = qobject_cast<WebSocketPeer *>(service.backend());
        QVERIFY(peer);
        QSignalSpy tables(&service, &ISyncDBService::tableSynced);
        QSignalSpy first(&service, &ISyncDBService::firstSyncFinished);
        QSignalSpy backSync(&service, &ILocalSyncDbService::needBackSync);
        QSignalSpy connected(&service, &ILocalSyncDbService::connectedChanged);
        QSignalSpy flows(&service, &ILocalSyncDbService::runFlow);
        QSignalSpy master(&service, &ILocalSyncDbService::masterChanged);
        QSignalSpy errors(&service, &IService::error);
        QSignalSpy pushes(&service, QOverload<IService::PushType, QString, bool>::of(&IService::push));
        QSignalSpy announced(&service, &LocalSyncDBService::onlineTerminalsChanged);

        auto emitAll = [peer] {
            emit peer->tableSynced("order");
            emit peer->firstSyncFinished();
            emit peer->needBackSync(QJsonObject{{"order", QJsonArray()}});
            emit peer->connectedChanged();
            emit peer->runFlow("create_order", {}, QSharedPointer<QPromise<FlowResult>>::create());
            emit peer->masterChanged(false);
            emit peer->connectionError("Нет сети", "details");
            emit peer->push(IService::Error, "not relayed", true);
            emit peer->heartbitDevice(heardDevice(7, "qu-seven"));
        };
        emitAll();
        QCOMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).toString(), QStringLiteral("order"));
        QCOMPARE(first.count(), 1);
        QCOMPARE(backSync.count(), 1);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(flows.count(), 1);
        QCOMPARE(master.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Нет сети"));
        QCOMPARE(pushes.count(), 0);
        QCOMPARE(announced.count(), 1);

        service.stop();
        QVERIFY(!service.isConnect());
        emitAll(); // before its deletion
        QCOMPARE(tables.count(), 1);
        QCOMPARE(first.count(), 1);
        QCOMPARE(backSync.count(), 1);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(flows.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(announced.count(), 1);
        // The rows stay as they were.
        QVERIFY(service.deviceModel()->devices().first().online);
    }
};

VX4_REGISTER_TEST(TestLocalSyncDBService)
#include "tst_localsyncdbservice.moc"
