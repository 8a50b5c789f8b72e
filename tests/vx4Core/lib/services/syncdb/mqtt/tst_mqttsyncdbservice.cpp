#include "allocationmeter.h"
#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "models/localdevicemodel.h"
#include "models/syncmodel.h"
#include "mosquittobroker.h"
#include "mqttmemorytests.h"
#include "otherwriter.h"
#include "pointdbfixture.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "services/syncdb/websocket/websocketenvelope.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <malloc.h>
#include <memory>
#include <optional>
#include <thread>

namespace {
// Patience for an event that comes: a minute and a half, for a machine busy
// on every core; a wait ends as soon as its event is there. (A QTRY_ macro
// that fails waits twice as long again to say how long it would have
// needed: this keeps that within QtTest's five minutes per function.)
constexpr int ServiceWaitMs = 90000;
constexpr int ShortMs = 150;
const QString DOMAIN = QStringLiteral("demo");
const int POINT_ID = 7;
const QString POINT_TOPIC = QStringLiteral("demo/point/7");

// A terminal's environment on the point's broker.
void configureTerminal(AppEnv &env, const MosquittoBroker &broker, const QString &uuid, int userId,
                       bool master)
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
}

const QString INSTALLATION_ID_FILE = QStringLiteral("point.db-mqtt-id");

// One terminal: its environment and its MQTT back end, with a data folder
// of its own unless given one.
struct Terminal
{
    Terminal(const MosquittoBroker &broker, const QString &uuid, int userId, bool master,
             const QString &dataFolder = {})
    {
        configureTerminal(env, broker, uuid, userId, master);
        service = std::make_unique<MqttSyncDBService>(&env, &logic);
        service->setInstallationIdFile((dataFolder.isEmpty() ? ownFolder.path() : dataFolder) + '/'
                                       + INSTALLATION_ID_FILE);
        service->setDebounceInterval(ShortMs);
        service->setHeartbeatInterval(ShortMs);
    }

    void setEnabled(bool enabled)
    {
        MqttConfig config = env.mqttConfig.get();
        config.enabled = enabled;
        env.mqttConfig.set(config);
    }

    QTemporaryDir ownFolder;
    AppEnv env;
    LogicService logic{&env};
    std::unique_ptr<MqttSyncDBService> service;
};

bool connected(const Terminal &t)
{
    return QTest::qWaitFor([&] { return t.service->isConnect(); }, ServiceWaitMs);
}

// Whether the broker has taken `subscribers` subscriptions to the point's
// topic tree (terminals and listeners together), waiting for them: the
// service does not say when its own is in place, the broker does.
bool subscribed(const MosquittoBroker &broker, int subscribers)
{
    const QString filter = POINT_TOPIC + QStringLiteral("/#");
    return QTest::qWaitFor([&] { return broker.subscriptions(filter) >= subscribers; }, ServiceWaitMs);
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

// The master on the broker, a plain client that sends to it and one that
// hears the acknowledgements only.
struct AcknowledgingMaster
{
    explicit AcknowledgingMaster(const MosquittoBroker &broker) : broker(broker), terminal(broker, "dev-a", 1, true) {}

    bool start()
    {
        terminal.service->setHeartbeatInterval(60000);
        terminal.service->run();
        sender = plainClient(broker);
        confirms = plainClient(broker);
        if (!connected(terminal) || !sender || !confirms)
            return false;
        QObject::connect(confirms.get(), &MqttClient::messageReceived, confirms.get(),
                         [this](const QString &, const QByteArray &payload) { acknowledgements.append(payload); });
        if (!confirms->subscribe(POINT_TOPIC + "/confirm", 1))
            return false;
        return subscribed(broker, 1)
            && QTest::qWaitFor([&] { return broker.subscriptions(POINT_TOPIC + "/confirm") >= 1; }, ServiceWaitMs);
    }

    const MosquittoBroker &broker;
    Terminal terminal;
    std::unique_ptr<MqttClient> sender;
    std::unique_ptr<MqttClient> confirms;
    QList<QByteArray> acknowledgements;
};

// A data message as another terminal sends it: one order row.
QByteArray dataMessage(const QString &uuid, const QByteArray &comment, int updatedAt)
{
    const QJsonObject row{{"uuid", uuid}, {"comment", QString::fromUtf8(comment)}, {"updated_at", updatedAt}};
    return QJsonDocument(QJsonObject{{"from", "qu-dev-z"}, {"content", QJsonObject{{"order", QJsonArray{row}}}}})
        .toJson(QJsonDocument::Compact);
}

// Waits for `done` as an event loop does. QTest::qWaitFor sleeps 10 ms
// whenever no event is pending, and every message takes a round trip through
// the thread pool: a burst of a thousand would take ten seconds there.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer tick; // wakes the wait below now and then
    tick.start(5);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Empty when the GUI thread, metered by `gui` while a message of `bytes`
// passed, allocated and freed no block of anywhere near its size and far
// less than it in all: the message was read, parsed and freed on another
// thread. Otherwise what it did instead. The figures are printed either way.
QString guiThreadLeftAlone(const AllocationMeter &gui, qint64 bytes)
{
    qInfo() << "message bytes" << bytes << "GUI thread allocated" << gui.allocatedBytes() << "freed"
            << gui.freedBytes() << "largest block allocated" << gui.largestBlock() << "freed"
            << gui.largestFreed();
    if (gui.largestBlock() < quint64(bytes / 8) && gui.largestFreed() < quint64(bytes / 8)
        && gui.allocatedBytes() < quint64(bytes / 4))
        return {};
    return QStringLiteral("the GUI thread allocated %1 bytes (largest block %2) and freed a block of %3 "
                          "while a message of %4 bytes passed")
        .arg(gui.allocatedBytes())
        .arg(gui.largestBlock())
        .arg(gui.largestFreed())
        .arg(bytes);
}

// A heartbeat as another device sends it.
QByteArray heartbeatFrom(const QString &uuid, const QString &type, int userId, const QString &name = {})
{
    const QJsonObject heartbeat{{"from", "qu-" + uuid}, {"type", type}, {"uuid", uuid},
                                {"terminal_user_id", userId}, {"name", name}};
    return QJsonDocument(heartbeat).toJson(QJsonDocument::Compact);
}

// A data message of `rows` whole orders, as a busy terminal sends them;
// with `commentChars`, each order carries a comment that long.
QByteArray ordersMessage(int message, int rows, int commentChars = 0)
{
    QJsonArray orders;
    for (int i = 0; i < rows; ++i) {
        Order order;
        order.uuid = QStringLiteral("m%1-o%2").arg(message).arg(i);
        order.set_shift_uuid(QStringLiteral("8d5a3c1e-6f0b-4b7e-9a51-2c4d7e9f0a13"));
        order.set_number(QString::number(message * rows + i));
        order.set_comment(commentChars > 0 ? QString(commentChars, QLatin1Char('c'))
                                           : QStringLiteral("без лука, соус отдельно"));
        order.set_status(QStringLiteral("new"));
        order.set_created_by(12);
        order.set_created_at(1700000000 + i);
        order.set_updated_at(1700000000 + i);
        orders.append(order.toJson());
    }
    const QJsonObject body{{"from", "qu-dev-z"},
                           {"message_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {"content", QJsonObject{{"order", orders}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A data message of `bytes` of the smallest rows, as dense as they come.
QByteArray denseMessage(int message, int bytes)
{
    QByteArray text = "{\"from\":\"qu-dev-z\",\"content\":{\"order\":[";
    text.reserve(bytes + 64);
    for (int row = 0; text.size() < bytes; ++row) {
        text += "{\"uuid\":\"m" + QByteArray::number(message) + '-' + QByteArray::number(row)
            + "\",\"updated_at\":1},";
    }
    text.chop(1);
    return text + "]}}";
}

// The number after `name=` in a log line; -1 when it is not there.
int fieldOf(const QString &line, const QString &name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\b%1=(\\d+)").arg(name)).match(line);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Holds the point database's write lock from a thread of its own, as
// another process would, from the start, or with `writeTurn` this process's
// turn to write received batches, as a peer's large batch would; lets it go
// `releaseAfterMs` after go() (with a negative time, when it goes itself).
class LockHolder
{
public:
    LockHolder(const QString &path, int releaseAfterMs, bool writeTurn = false)
    {
        m_thread = std::thread([this, path, releaseAfterMs, writeTurn] {
            std::optional<OtherWriter> writer;
            std::optional<ReceivedWriteTurn> turn;
            if (writeTurn) {
                turn.emplace();
                m_held = true;
            } else {
                writer.emplace(path);
                m_held = writer->hold();
            }
            while (!m_quit && (!m_go || releaseAfterMs < 0))
                QThread::msleep(1);
            if (!m_quit)
                QThread::msleep(releaseAfterMs);
            if (writer)
                writer->release();
        });
        (void)QTest::qWaitFor([&] { return m_held.load(); }, ServiceWaitMs);
    }
    ~LockHolder()
    {
        m_quit = true;
        m_thread.join();
    }
    bool held() const { return m_held; }
    void go() { m_go = true; }

private:
    std::thread m_thread;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_quit{false};
};

// A terminal's known-devices list on the broker, the terminal with user id
// 50 listed, and a sender. sync() passes a heartbeat of terminal 50 through:
// heartbeats are handled in the order they came, so everything sent before
// it has been handled then.
struct HeardList
{
    static constexpr int ListedId = 50;

    explicit HeardList(const MosquittoBroker &broker) : broker(broker), terminal(broker, "dev-b", 2, false)
    {
        PointTerminalConfig config;
        PointTerminal listed;
        listed.terminal_user_id = ListedId;
        listed.type = QStringLiteral("terminal");
        listed.name = QStringLiteral("Hall");
        config.terminals = {listed};
        terminal.env.pointTerminalConfig.set(config);
        LocalDevice row;
        row.name = listed.name;
        row.type = listed.type;
        row.terminal_user_id = ListedId;
        model.setDevices({row});
        terminal.service->setHeartbeatInterval(60000);
        QObject::connect(terminal.service.get(), &ILocalSyncDbService::heartbitDevice, &model,
                         &LocalDeviceModel::onHeartbitDevice);
        QObject::connect(terminal.service.get(), &MqttSyncDBService::deviceSilent, &model,
                         &LocalDeviceModel::onDeviceSilent);
    }

    bool start()
    {
        sender = plainClient(broker);
        if (!sender)
            return false;
        terminal.service->run();
        return connected(terminal) && subscribed(broker, 1);
    }

    void send(const QByteArray &heartbeat)
    {
        sender->publish(POINT_TOPIC + "/heartbeat", heartbeat, 1);
    }

    bool sync()
    {
        const QString name = QStringLiteral("sync %1").arg(++syncs);
        send(heartbeatFrom("listed-50", "terminal", ListedId, name));
        return waitUntil([&] { return listedRow().name == name && listedRow().online; }, ServiceWaitMs);
    }

    LocalDevice listedRow() const
    {
        for (const LocalDevice &device : model.devices()) {
            if (device.real_terminal_user_id == ListedId)
                return device;
        }
        return {};
    }

    // Rows of devices heard, the listed terminal's aside.
    int heardRows() const
    {
        int rows = 0;
        for (const LocalDevice &device : model.devices())
            rows += device.real_terminal_user_id == ListedId ? 0 : 1;
        return rows;
    }

    const MosquittoBroker &broker;
    Terminal terminal;
    std::unique_ptr<MqttClient> sender; // subscribed to nothing
    LocalDeviceModel model;
    int syncs = 0;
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
        QVERIFY(subscribed(*m_broker, 3)); // the listener's and both terminals'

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

    // Every part of the id that the broker keeps a session under tells two
    // terminals apart; the same terminal started again gets the same id, and
    // so its session back.
    void theClientIdTellsEveryPartApart_data()
    {
        QTest::addColumn<QString>("part"); // what the second terminal has of its own
        QTest::newRow("nothing: started again, the same id") << "";
        QTest::newRow("the application") << "application";
        QTest::newRow("the device") << "device";
        QTest::newRow("the domain") << "domain";
        QTest::newRow("the point") << "point";
        QTest::newRow("the installation (its data folder)") << "installation";
    }
    void theClientIdTellsEveryPartApart()
    {
        QFETCH(QString, part);
        QTemporaryDir folder;
        QTemporaryDir otherFolder;
        const auto clientIdOf = [&](bool own) {
            const QVariant appName = qApp->property("SHORT_APP_NAME");
            if (own && part == "application")
                qApp->setProperty("SHORT_APP_NAME", appName.toString() + QStringLiteral("x"));
            Terminal terminal(*m_broker, own && part == "device" ? "dev-c" : "dev-a", 1, false,
                              own && part == "installation" ? otherFolder.path() : folder.path());
            qApp->setProperty("SHORT_APP_NAME", appName);
            if (own && part == "domain")
                terminal.env.pointDomain.set(DOMAIN + QStringLiteral("2"));
            if (own && part == "point") {
                PointConfig point;
                point.id = POINT_ID + 1;
                terminal.env.pointConfig.set(point);
            }
            terminal.service->run();
            return terminal.service->clientId();
        };
        const QString first = clientIdOf(false);
        const QString second = clientIdOf(true);
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{1,23}$")).match(first).hasMatch(),
                 qPrintable(first));
        if (part.isEmpty())
            QCOMPARE(second, first);
        else
            QVERIFY2(second != first, qPrintable(first));
    }

    // A display started again on its data folder takes its id back, and with
    // it its session: what was sent while it was down reaches it. Whatever
    // the lock file was left holding: a display restarted in a container
    // after a crash has the same PID and program as the one that wrote it,
    // and a program started while the id was held may outlive the display.
    void aRestartTakesItsIdAndSessionBack_data()
    {
        QTest::addColumn<QString>("leftBehind");
        QTest::newRow("a lock file naming this process's PID and program (a crash in a container)")
            << "lock-file";
        QTest::newRow("a program started while the id was held, still running") << "program";
    }
    void aRestartTakesItsIdAndSessionBack()
    {
        QFETCH(QString, leftBehind);
        constexpr int Messages = 10;
        QTemporaryDir folder;
        const QString lockPath = folder.filePath(INSTALLATION_ID_FILE + QStringLiteral(".lock"));
        QProcess program;
        const auto stopProgram = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        QString keptId;
        {
            Terminal before(*m_broker, "dev-a", 2, false, folder.path());
            before.service->setHeartbeatInterval(60000);
            before.service->run();
            QVERIFY(connected(before));
            QVERIFY(subscribed(*m_broker, 1));
            keptId = before.service->clientId();
            QVERIFY(!keptId.isEmpty());
            if (leftBehind == "program") {
                program.start(QStringLiteral("sleep"), {QStringLiteral("600")});
                QVERIFY(program.waitForStarted());
            }
            before.service->stop();
        }
        // Gone from the broker, so what comes now waits in its session.
        QVERIFY2(QTest::qWaitFor([&] {
            return m_broker->log().contains(QStringLiteral("Client %1 disconnected").arg(keptId));
        }, ServiceWaitMs), qPrintable(m_broker->log()));
        if (leftBehind == "lock-file") {
            // What this process writes as QLockFile, as the one before wrote it.
            QLockFile written(folder.filePath(QStringLiteral("written.lock")));
            QVERIFY(written.tryLock(0));
            QFile writtenFile(folder.filePath(QStringLiteral("written.lock")));
            QVERIFY(writtenFile.open(QIODevice::ReadOnly));
            const QByteArray holder = writtenFile.readAll();
            written.unlock();
            QVERIFY(holder.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
            QFile lockFile(lockPath);
            QVERIFY(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(lockFile.write(holder), holder.size());
        }
        std::unique_ptr<MqttClient> sender = plainClient(*m_broker);
        QVERIFY(sender);
        for (int i = 0; i < Messages; ++i)
            QVERIFY(sender->publish(POINT_TOPIC, dataMessage(QStringLiteral("down-%1").arg(i), "sent", 1), 1) >= 0);

        LogCapture capture;
        Terminal after(*m_broker, "dev-a", 2, false, folder.path());
        after.service->setHeartbeatInterval(60000);
        after.service->run();
        QVERIFY(connected(after));
        const auto stored = [&] {
            return m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'down-%'").toInt();
        };
        const auto said = [&] { return capture.messages(QStringLiteral("[MQTT] op=clientId")); };
        (void)waitUntil([&] { return stored() == Messages || !said().isEmpty(); }, ServiceWaitMs);
        QVERIFY2(stored() == Messages && said().isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 messages sent while it was down applied; said: %3")
                                .arg(stored())
                                .arg(Messages)
                                .arg(said().join(QStringLiteral(" | ")))));
        QCOMPARE(after.service->clientId(), keptId);
    }

    // A lock file that is no plain file of its own is not taken: the holder
    // note would otherwise be written into whatever a link names (the point
    // database beside it). The service goes without a kept session.
    void aLockFileThatIsNoPlainFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("lockFile");
        QTest::newRow("a link to the point database") << "link";
        QTest::newRow("a link to nothing") << "dangling link";
        QTest::newRow("a folder") << "folder";
    }
    void aLockFileThatIsNoPlainFileIsLeftAlone()
    {
        QFETCH(QString, lockFile);
        QTemporaryDir folder;
        const QString lockPath = folder.filePath(INSTALLATION_ID_FILE + QStringLiteral(".lock"));
        const QString target = folder.filePath(QStringLiteral("point.db"));
        const QByteArray database = QByteArrayLiteral("SQLite format 3\0 the point's orders");
        if (lockFile == "link") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(database) == database.size());
        }
        if (lockFile == "folder")
            QVERIFY(QDir().mkpath(lockPath));
        else
            QVERIFY(QFile::link(target, lockPath));

        LogCapture capture;
        Terminal terminal(*m_broker, "dev-a", 2, false, folder.path());
        terminal.service->setHeartbeatInterval(60000);
        terminal.service->run();
        QVERIFY(connected(terminal));
        QCOMPARE(terminal.service->clientId(), QString());
        const QStringList said = capture.messages(QStringLiteral("[MQTT] op=clientId"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).startsWith(QStringLiteral("[MQTT] op=clientId status=shared reason=lock-failed")),
                 qPrintable(said.at(0)));
        if (lockFile == "link") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), database);
        }
        if (lockFile == "dangling link")
            QVERIFY(!QFileInfo::exists(target));
    }

    // Each new id leaves the old one's session at the broker, and a broker
    // restarted twice in a row closes connections as a taken id does: a run
    // makes a new id once, then goes without a kept session.
    void aTakenIdIsMadeAnewOnceARun()
    {
        QTemporaryDir folder;
        const QString idPath = folder.filePath(INSTALLATION_ID_FILE);
        LogCapture capture;
        Terminal terminal(*m_broker, "dev-a", 2, false, folder.path());
        terminal.service->setHeartbeatInterval(60000);
        terminal.service->run();
        QVERIFY(connected(terminal));
        const auto keptId = [&] {
            QFile file(idPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        };
        const auto said = [&] { return capture.messages(QStringLiteral("[MQTT] op=clientId")); };
        // Another connection under the service's id, twice: the broker closes
        // the service's each time, and the service takes the id back.
        const auto takeItsIdTwice = [&] {
            const QString id = terminal.service->clientId();
            for (int time = 0; time < 2; ++time) {
                QSignalSpy ended(terminal.service.get(), &ILocalSyncDbService::connectedChanged);
                MqttClient other;
                other.setHostname(m_broker->host());
                other.setPort(m_broker->port());
                other.setUsername(m_broker->user());
                other.setPassword(m_broker->password());
                other.setClientId(id);
                other.connectToHost();
                if (!waitUntil([&] { return !ended.isEmpty(); }, ServiceWaitMs))
                    return false;
                if (!waitUntil([&] { return terminal.service->isConnect(); }, ServiceWaitMs))
                    return false;
            }
            return true;
        };

        const QString first = keptId();
        QVERIFY(!first.isEmpty());
        QVERIFY(takeItsIdTwice());
        QVERIFY(waitUntil([&] { return !said().isEmpty(); }, ServiceWaitMs));
        QVERIFY2(said().at(0).startsWith(QStringLiteral("[MQTT] op=clientId status=renewed reason=taken-over")),
                 qPrintable(said().at(0)));
        const QString renewed = keptId();
        QVERIFY(!renewed.isEmpty() && renewed != first);
        QVERIFY(!terminal.service->clientId().isEmpty());

        QVERIFY(takeItsIdTwice());
        QVERIFY(waitUntil([&] { return said().size() > 1; }, ServiceWaitMs));
        QVERIFY2(said().at(1).startsWith(QStringLiteral("[MQTT] op=clientId status=shared reason=taken-over")),
                 qPrintable(said().join(QStringLiteral(" | "))));
        QCOMPARE(said().size(), 2);
        QCOMPARE(keptId(), renewed);
        QVERIFY(waitUntil([&] { return terminal.service->isConnect(); }, ServiceWaitMs));
        QCOMPARE(terminal.service->clientId(), QString());
    }

    // Two displays of one point under one device uuid: installed from one
    // system image, each with its data folder (or with the folder copied,
    // the id file too), or started twice on one machine (one folder). Each
    // keeps a connection of its own while a third terminal sends, and
    // applies every message; an id still shared is said once, not fought
    // over. Both started again on their folders: the same again, each under
    // the id it had, and copies that parted are not fought over again.
    void twoDisplaysOfOneDeviceEachKeepTheirConnection_data()
    {
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QString>("said");      // the one line about a shared id, if any
        QTest::addColumn<QString>("saidAgain"); // the same, both started again
        const QString inUse = QStringLiteral("[MQTT] op=clientId status=shared reason=in-use");
        QTest::newRow("one image, a data folder each") << "two" << "" << "";
        QTest::newRow("started twice on one machine: one data folder") << "one" << inUse << inUse;
        QTest::newRow("one image, the data folder copied with its id: parted after one fight")
            << "copied" << "[MQTT] op=clientId status=renewed reason=taken-over" << "";
    }
    void twoDisplaysOfOneDeviceEachKeepTheirConnection()
    {
        QFETCH(QString, folders);
        QFETCH(QString, said);
        QFETCH(QString, saidAgain);
        QTemporaryDir first;
        QTemporaryDir second;
        std::unique_ptr<MqttClient> sender = plainClient(*m_broker);
        QVERIFY(sender);
        QStringList ids;
        bothApplyEveryMessage(*sender, first.path(), folders == "one" ? first.path() : second.path(),
                              folders == "copied", said, 1, &ids);
        if (QTest::currentTestFailed())
            return;
        QStringList idsAgain;
        bothApplyEveryMessage(*sender, first.path(), folders == "one" ? first.path() : second.path(), false,
                              saidAgain, 2, &idsAgain);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(idsAgain, ids);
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
        QVERIFY(subscribed(*m_broker, 2)); // the listener's and the terminal's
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
        QVERIFY(subscribed(*m_broker, 1));
        LogCapture capture;
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        QSignalSpy states(other.service.get(), &ILocalSyncDbService::connectedChanged);

        QByteArray tooBig = dataMessage("o1", "too big", 1);
        tooBig.insert(1, "\"pad\":\"" + QByteArray(MqttClient::MaxMessageBytes - tooBig.size() + 1 - 9, 'x') + "\",");
        QCOMPARE(qint64(tooBig.size()), MqttClient::MaxMessageBytes + 1);
        QVERIFY(sender->publish(POINT_TOPIC, tooBig, 1) >= 0);
        tooBig.clear();
        QVERIFY(sender->publish(POINT_TOPIC, dataMessage("o1", "fits", 2), 1) >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, ServiceWaitMs);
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
        QVERIFY(subscribed(*m_broker, 2)); // the listener's and the terminal's
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        constexpr int Messages = 30;
        for (int i = 1; i <= Messages; ++i)
            listener.client.publish(POINT_TOPIC, dataMessage("o1", QByteArray::number(i), i), 1);
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), Messages, ServiceWaitMs);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o1'").toString(),
                 QString::number(Messages));
    }

    // A big message is read and parsed off the GUI thread, and freed there
    // too: the GUI thread allocates and frees no block near its size, and
    // far less than it in all, while it passes.
    void aBigMessageLeavesTheGuiThreadFree()
    {
        QVERIFY(AllocationMeter::active());
        // 40 MB of JSON; nothing in it for the updater. Built before the
        // connections, which then need no turn of the event loop meanwhile.
        QJsonArray rows;
        for (int i = 0; i < 400000; ++i)
            rows.append(QJsonObject{{"uuid", QString::number(i)}, {"comment", QString(60, 'c')}, {"n", i}});
        const QByteArray payload =
            QJsonDocument(QJsonObject{{"message_uuid", "big"}, {"pad", rows}}).toJson(QJsonDocument::Compact);
        rows = QJsonArray();
        QVERIFY(payload.size() < MqttClient::MaxMessageBytes);
        AcknowledgingMaster master(*m_broker);
        QVERIFY(master.start());

        QVERIFY(master.sender->publish(POINT_TOPIC, payload, 1) >= 0);
        AllocationMeter gui;
        gui.start();
        // The acknowledgement is sent after the message was read and handed
        // back: what the GUI thread did with it is done by then.
        QTRY_COMPARE_WITH_TIMEOUT(master.acknowledgements.size(), 1, ServiceWaitMs);
        QTest::qWait(200);
        const QString alone = guiThreadLeftAlone(gui, payload.size());
        QVERIFY2(alone.isEmpty(), qPrintable(alone));
        QCOMPARE(master.acknowledgements.at(0), QByteArray("{\"message_uuid\":\"big\"}"));
    }

    // The master acknowledges every data message with its `message_uuid`,
    // as long as it can be one: a longer one is answered as none, and a huge
    // one costs the screen no more than any big message.
    void acknowledgementsEchoAUuidAtMost_data()
    {
        QTest::addColumn<int>("uuidChars"); // 0: a real uuid
        QTest::addColumn<bool>("echoed");
        QTest::newRow("a uuid is echoed") << 0 << true;
        QTest::newRow("the longest text taken is echoed") << MqttSyncDBService::MaxMessageUuidChars << true;
        QTest::newRow("one character more is not") << MqttSyncDBService::MaxMessageUuidChars + 1 << false;
        QTest::newRow("40 MiB are not") << 40 * 1024 * 1024 << false;
    }
    void acknowledgementsEchoAUuidAtMost()
    {
        QFETCH(int, uuidChars);
        QFETCH(bool, echoed);
        const QString uuid = uuidChars == 0 ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                            : QString(uuidChars, QLatin1Char('u'));
        const QByteArray payload = "{\"from\":\"qu-dev-z\",\"message_uuid\":\"" + uuid.toLatin1() + "\"}";
        AcknowledgingMaster master(*m_broker);
        QVERIFY(master.start());
        const QList<QByteArray> &acknowledgements = master.acknowledgements;
        QVERIFY(AllocationMeter::active());
        AllocationMeter gui;
        QVERIFY(master.sender->publish(POINT_TOPIC, payload, 1) >= 0);
        gui.start();
        QTRY_COMPARE_WITH_TIMEOUT(acknowledgements.size(), 1, ServiceWaitMs);
        QTest::qWait(100);
        qInfo() << "message_uuid chars" << uuid.size() << "acknowledgement bytes" << acknowledgements.at(0).size();
        const QString alone = guiThreadLeftAlone(gui, payload.size());
        const QByteArray expected = "{\"message_uuid\":\"" + (echoed ? uuid.toLatin1() : QByteArray()) + "\"}";
        QCOMPARE(acknowledgements.at(0), expected);
        QVERIFY(acknowledgements.at(0).size() <= MqttSyncDBService::MaxMessageUuidChars + 20);
        // A huge one is read, dropped and freed off the GUI thread (a small
        // one costs nothing to speak of either way).
        if (uuidChars > MqttSyncDBService::MaxMessageUuidChars + 1)
            QVERIFY2(alone.isEmpty(), qPrintable(alone));
    }

    // Heartbeats of a thousand terminals: the list holds no more than the
    // limit, a listed terminal is still taken, and a terminal that falls
    // silent leaves the list.
    void distinctHeartbeatsKeepTheDeviceListBounded()
    {
        HeardList list(*m_broker);
        list.terminal.service->setDeviceSilence(5000);
        QVERIFY(list.start());
        LogCapture capture;
        for (int i = 0; i < 1000; ++i)
            list.send(heartbeatFrom(QStringLiteral("t%1").arg(i), "terminal", 100 + i));
        QVERIFY(list.sync());
        QCOMPARE(list.heardRows(), MqttSyncDBService::MaxHeardDevices);
        QVERIFY(!capture.messages(QStringLiteral("[MQTT] op=heartbeat status=ignored reason=too-many-devices")).isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(list.heardRows(), 0, ServiceWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list.listedRow().online, ServiceWaitMs); // kept, offline
        // Room again for a terminal that speaks up.
        list.send(heartbeatFrom("late", "terminal", -1));
        QTRY_COMPARE_WITH_TIMEOUT(list.heardRows(), 1, ServiceWaitMs);
    }

    // The list tells devices apart by uuid and type, and so does the count:
    // one uuid under 300 types is 64 devices, and all of them go when the
    // uuid falls silent.
    void oneUuidWithManyTypesIsBoundedAndGoes()
    {
        HeardList list(*m_broker);
        list.terminal.service->setDeviceSilence(3000);
        QVERIFY(list.start());
        for (int i = 0; i < 300; ++i)
            list.send(heartbeatFrom("same", QStringLiteral("type-%1").arg(i), -1));
        QVERIFY(list.sync());
        QCOMPARE(list.heardRows(), MqttSyncDBService::MaxHeardDevices);
        QTRY_COMPARE_WITH_TIMEOUT(list.heardRows(), 0, ServiceWaitMs);
    }

    // With the list full of unknown senders, the point's own terminal is
    // still shown online.
    void aListedTerminalIsTakenWhenTheListIsFull()
    {
        HeardList list(*m_broker);
        QVERIFY(list.start());
        for (int i = 0; i <= MqttSyncDBService::MaxHeardDevices; ++i)
            list.send(heartbeatFrom(QStringLiteral("stranger-%1").arg(i), "terminal", 100 + i));
        QVERIFY(list.sync()); // the listed terminal's heartbeat, after them all
        QCOMPARE(list.heardRows(), MqttSyncDBService::MaxHeardDevices);
        QVERIFY(list.listedRow().online);
        QCOMPARE(list.listedRow().uuid, QStringLiteral("listed-50"));
    }

    // The texts the list keeps have a length; a heartbeat over it is
    // ignored with one line, and a big one is not even read.
    void heartbeatsWithLongTextsAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("heartbeat");
        QTest::addColumn<QString>("reason"); // empty: taken
        const QString longest(MqttSyncDBService::MaxHeartbeatTextChars, QChar(u'я'));
        const QString over = longest + QLatin1Char('x');
        QTest::newRow("a name of the longest length is taken")
            << heartbeatFrom("u1", "terminal", -1, longest) << QString();
        QTest::newRow("a name one character longer is not")
            << heartbeatFrom("u1", "terminal", -1, over) << "too-long";
        QTest::newRow("nor a uuid") << heartbeatFrom(over, "terminal", -1) << "too-long";
        QTest::newRow("nor a type") << heartbeatFrom("u1", over, -1) << "too-long";
        QTest::newRow("a heartbeat over 64 KiB is not read")
            << heartbeatFrom("u1", "terminal", -1, QString(70000, QLatin1Char('n'))) << "too-large";
    }
    void heartbeatsWithLongTextsAreIgnored()
    {
        QFETCH(QByteArray, heartbeat);
        QFETCH(QString, reason);
        HeardList list(*m_broker);
        QVERIFY(list.start());
        LogCapture capture;
        list.send(heartbeat);
        QVERIFY(list.sync());
        const QStringList ignored = capture.messages(QStringLiteral("[MQTT] op=heartbeat status=ignored"));
        QCOMPARE(list.heardRows(), reason.isEmpty() ? 1 : 0);
        QCOMPARE(ignored.size(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty())
            QVERIFY2(ignored.at(0).contains("reason=" + reason), qPrintable(ignored.at(0)));
    }

    // Heartbeats with an 8 MiB name each: nothing of them is kept.
    void hugeHeartbeatsLeaveMemoryFlat()
    {
        HeardList list(*m_broker);
        QVERIFY(list.start());
        QVERIFY(list.sync());
        LogCapture capture;
        // Big blocks straight from the system and back, so resident memory
        // shows what is held, not what the allocator keeps for later.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        const double before = residentMiB();
        constexpr int Heartbeats = 8;
        for (int i = 0; i < Heartbeats; ++i) {
            list.send("{\"uuid\":\"big-" + QByteArray::number(i) + "\",\"type\":\"terminal\",\"name\":\""
                      + QByteArray(8 * 1024 * 1024, 'n') + "\"}");
        }
        QVERIFY(list.sync());
        QTRY_COMPARE_WITH_TIMEOUT(capture.messages(QStringLiteral("[MQTT] op=heartbeat status=ignored")).size(),
                                  Heartbeats, ServiceWaitMs);
        const double after = residentMiB();
        qInfo() << "resident MiB before" << before << "after" << after;
        QCOMPARE(list.heardRows(), 0);
        // Kept whole, the names alone would be 128 MiB.
        QVERIFY2(after - before < 16, qPrintable(QStringLiteral("%1 -> %2 MiB").arg(before).arg(after)));
    }

    // Heartbeats have a budget of their own: while data waits past the
    // silence time (its writes held up by another writer) and more data is
    // turned away, a live terminal's heartbeats still come through.
    void heartbeatsPassWhileDataWaits()
    {
        Terminal live(*m_broker, "dev-a", 1, false);
        HeardList list(*m_broker);
        // Heartbeats come every 150 ms: the silence time leaves seconds of
        // margin even where a loaded machine holds a heartbeat back a while.
        list.terminal.service->setDeviceSilence(8000);
        list.terminal.service->setHeldBytesBudget(2 * 1024 * 1024);
        QList<QByteArray> data; // built first: the screen must not stand still meanwhile
        for (int i = 0; i < 12; ++i)
            data.append(ordersMessage(i, 1500));
        QVERIFY(list.start());
        live.service->run();
        QVERIFY(connected(live));
        QTRY_VERIFY_WITH_TIMEOUT(list.heardRows() == 1, ServiceWaitMs);
        QSignalSpy gone(list.terminal.service.get(), &MqttSyncDBService::deviceSilent);
        LogCapture capture;

        OtherWriter writer(m_db->db().databaseName());
        QVERIFY(writer.hold());
        for (const QByteArray &message : std::as_const(data))
            list.sender->publish(POINT_TOPIC, message, 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !capture.messages(QStringLiteral("[MQTT] op=receive status=dropped reason=backlog")).isEmpty(),
            ServiceWaitMs);
        QTest::qWait(17000); // more than twice the silence time
        QVERIFY(writer.release());
        QCOMPARE(gone.size(), 0);
        QCOMPARE(list.model.devices().last().uuid, QStringLiteral("dev-a"));
        QVERIFY(list.model.devices().last().online);
    }

    // Messages received and held when the service stops are applied before
    // it goes (the master's rows journalled for the server with them): the
    // broker has had them acknowledged and will not send them again.
    void heldDataIsAppliedWhenTheServiceStops()
    {
        AppEnv env;
        configureTerminal(env, *m_broker, "dev-b", 2, true);
        LocalSyncConfig type;
        type.type = QStringLiteral("mqtt");
        env.localSyncConfig.set(type);
        LogicService logic(&env);
        // Built before anything connects.
        constexpr int Messages = 20;
        constexpr int Rows = 3000;
        QList<QByteArray> messages;
        for (int i = 0; i < Messages; ++i)
            messages.append(ordersMessage(i, Rows));
        LocalSyncDBService service(&env, &logic);
        QMutex journalMutex;
        int journalled = 0;
        service.setBackSyncJournal([&](const QJsonObject &changes) {
            QMutexLocker lock(&journalMutex);
            journalled += int(changes.value("order").toArray().size());
        });
        service.run();
        auto *mqtt = qobject_cast<MqttSyncDBService *>(service.backend());
        QVERIFY(mqtt);
        mqtt->setHeartbeatInterval(60000);
        // What is checked is that the held data is applied, not how much of
        // it the stop's 10 s take on a loaded machine (60,000 rows).
        mqtt->setStopApplyTime(ServiceWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return mqtt->isConnect(); }, ServiceWaitMs));
        Listener sender(*m_broker);
        QVERIFY(sender.start());
        LogCapture capture;

        for (const QByteArray &message : std::as_const(messages))
            sender.client.publish(POINT_TOPIC, message, 1);
        messages.clear();
        // A heartbeat after them: once it is heard, they have all come in.
        sender.client.publish(POINT_TOPIC + "/heartbeat", heartbeatFrom("marker", "terminal", -1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!service.deviceModel()->devices().isEmpty(), ServiceWaitMs);
        const int held = mqtt->heldMessages();
        QVERIFY2(held > 0, "everything was applied before the stop: nothing shown");

        QElapsedTimer stopping;
        stopping.start();
        service.stop();
        const qint64 stopMs = stopping.elapsed();
        qInfo() << "held at stop" << held << "of" << Messages << "stop ms" << stopMs;
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(), Messages * Rows);
        {
            QMutexLocker lock(&journalMutex);
            QCOMPARE(journalled, Messages * Rows);
        }
        QCOMPARE(capture.messages(QStringLiteral("[MQTT] op=stop status=ok")).size(), 1);
    }

    // A stop that cannot apply everything in its time logs what is left.
    // Another batch keeps the turn to write until after the stop, so no
    // held message can end before it, however slow the machine (the
    // database held instead fails each batch after its busy timeout).
    void aStopOutOfTimeSaysWhatIsLeft()
    {
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        other.service->setStopApplyTime(300);
        other.service->run();
        QVERIFY(connected(other));
        Listener sender(*m_broker);
        QVERIFY(sender.start());
        QSignalSpy heard(other.service.get(), &ILocalSyncDbService::heartbitDevice);
        std::optional<LockHolder> turn;
        turn.emplace(m_db->db().databaseName(), -1, true);
        QVERIFY(turn->held());
        for (int i = 0; i < 3; ++i)
            sender.client.publish(POINT_TOPIC, dataMessage(QStringLiteral("o%1").arg(i), "held", 1), 1);
        sender.client.publish(POINT_TOPIC + "/heartbeat", heartbeatFrom("marker", "terminal", -1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, ServiceWaitMs);
        // Heartbeats go their own way: the sender's probe, a data message
        // too, may still be being read when the marker is heard.
        QTRY_COMPARE_WITH_TIMEOUT(other.service->heldMessages(), 3, ServiceWaitMs);

        LogCapture capture;
        QElapsedTimer stopping;
        stopping.start();
        other.service->stop();
        // The batch waiting for the turn would wait as long as it is held
        // (for ever here): the stop gives up after its 300 ms.
        QVERIFY2(stopping.elapsed() < ServiceWaitMs, qPrintable(QString::number(stopping.elapsed())));
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=stop status=dropped reason=timeout"));
        QCOMPARE(dropped.size(), 1);
        // However far the stop got in its time (a loaded machine may not
        // have started a batch): nothing applied, the one that started
        // failed, and every message is counted once.
        const int left = fieldOf(dropped.at(0), "messages");
        const int failed = fieldOf(dropped.at(0), "failed");
        QVERIFY2(left >= 2 && failed <= 1, qPrintable(dropped.at(0)));
        QCOMPARE(fieldOf(dropped.at(0), "applied"), 0);
        QCOMPARE(left + failed, 3);
        turn.reset();
        other.service.reset(); // the batch running at the deadline gave up
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
    }

    // stop() and the destruction after it have one deadline, however long
    // the database stays locked, and the stop's line counts the batches by
    // what became of them: applied, failed, or dropped when out of time.
    void stopAndDestructionShareOneDeadline_data()
    {
        QTest::addColumn<int>("releaseAfterMs"); // negative: held through the stop
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("applied");
        QTest::addColumn<int>("failed");         // -1: one or more, with those dropped
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("writeTurn"); // held: the turn to write, not the database
        QTest::newRow("the lock stays: the running batch gives up at the deadline, the rest is dropped")
            << -1 << "dropped" << 0 << -1 << 0 << false;
        QTest::newRow("the lock goes: each batch applied or failed, within the deadline")
            << 300 << "error" << 2 << 1 << 2 << false;
        // A peer's batch that takes longer than the stop may wait.
        QTest::newRow("another batch keeps the turn to write: the waiting batch gives up at the deadline")
            << 7000 << "dropped" << 0 << -1 << 0 << true;
    }
    void stopAndDestructionShareOneDeadline()
    {
        QFETCH(int, releaseAfterMs);
        QFETCH(QString, status);
        QFETCH(int, applied);
        QFETCH(int, failed);
        QFETCH(int, rows);
        QFETCH(bool, writeTurn);
        constexpr int DeadlineMs = 3000;
        // Two loaded cores: past the deadline, the batch waiting for the
        // database notices within milliseconds.
        constexpr int MarginMs = 2000;
        Terminal master(*m_broker, "dev-a", 1, true);
        // The journal for the server refuses one batch: it fails whole.
        master.service->setBackSyncJournal([](const QJsonObject &changes) {
            if (changes.value("order").toArray().at(0).toObject().value("uuid").toString().startsWith("bad"))
                throw TextException(QStringLiteral("refused"), QStringLiteral("by the test"));
        });
        master.service->setHeartbeatInterval(60000);
        master.service->setStopApplyTime(DeadlineMs);
        master.service->run();
        QVERIFY(connected(master));
        Listener sender(*m_broker);
        QVERIFY(sender.start());
        QSignalSpy heard(master.service.get(), &ILocalSyncDbService::heartbitDevice);
        LockHolder lock(m_db->db().databaseName(), releaseAfterMs, writeTurn);
        QVERIFY(lock.held());
        for (const char *uuid : {"o1", "bad2", "o3"})
            sender.client.publish(POINT_TOPIC, dataMessage(uuid, "held", 1), 1);
        sender.client.publish(POINT_TOPIC + "/heartbeat", heartbeatFrom("marker", "terminal", -1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, ServiceWaitMs);
        // As above: the probe may still be being read.
        QTRY_COMPARE_WITH_TIMEOUT(master.service->heldMessages(), 3, ServiceWaitMs);

        LogCapture capture;
        QElapsedTimer stopping;
        stopping.start();
        lock.go();
        master.service->stop();
        master.service.reset();
        const qint64 took = stopping.elapsed();
        const QStringList lines = capture.messages(QStringLiteral("[MQTT] op=stop"));
        qInfo() << "stop and destruction ms" << took << "deadline ms" << DeadlineMs << lines;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains("status=" + status), qPrintable(lines.at(0)));
        QCOMPARE(fieldOf(lines.at(0), "applied"), applied);
        if (failed >= 0) {
            QCOMPARE(fieldOf(lines.at(0), "failed"), failed);
            QCOMPARE(fieldOf(lines.at(0), "messages"), -1);
        } else {
            QVERIFY(fieldOf(lines.at(0), "failed") >= 1);
            QCOMPARE(fieldOf(lines.at(0), "failed") + fieldOf(lines.at(0), "messages"), 3);
            QVERIFY2(took >= DeadlineMs - 50, qPrintable(QString::number(took)));
        }
        QVERIFY2(took < DeadlineMs + MarginMs, qPrintable(QString::number(took)));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(), rows);
    }

    // Dense rows fill the data budget while another connection holds the
    // database's write lock: the process holds the texts and one batch
    // parsed, not a parsed batch for every message it holds. Counted as the
    // heap blocks every thread holds at once: freed pages that the allocator
    // keeps (in the arenas of however many pool threads a loaded machine
    // ran the reads and batches on) are not held data, and a resident peak
    // counts them. Each message passes through the broker and two threads
    // a slice at a time, which a machine busy on every core does at a few
    // MiB a second: the wait for them lasts as long as they keep coming.
    void denseRowsHoldTheirTextAndOneParsedBatch()
    {
        constexpr int Messages = 20;
        constexpr int MessageBytes = 6 * 1024 * 1024;
        constexpr double MiB = 1024 * 1024;
        QVERIFY(AllocationMeter::active());
        const auto heldMiB = [] { return AllocationMeter::heldBytes() / MiB; };

        // One batch parsed, at its peak while parsing, and as the mesh
        // estimates it with its rows grouped for storing: the larger.
        double oneBatchMiB = 0;
        {
            const QByteArray sample = denseMessage(0, MessageBytes);
            const double before = heldMiB();
            AllocationMeter::resetHeldPeak();
            const QJsonObject parsed = QJsonDocument::fromJson(sample).object();
            QVERIFY(!parsed.isEmpty());
            oneBatchMiB = qMax(AllocationMeter::heldPeak() / MiB - before,
                               WebSocketEnvelope::read(sample).parsedCost() / MiB);
        }
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        other.service->setStopApplyTime(500); // what is held at the end is dropped
        other.service->run();
        QVERIFY(connected(other));
        QVERIFY(subscribed(*m_broker, 1));
        QSignalSpy heard(other.service.get(), &ILocalSyncDbService::heartbitDevice);
        OtherWriter writer(m_db->db().databaseName());
        QVERIFY(writer.hold());
        LogCapture capture;
        const double idle = heldMiB();
        const double residentIdle = residentMiB();
        AllocationMeter::resetHeldPeak();
        QVERIFY(resetResidentPeak());
        MqttRawPublisher sender(*m_broker);
        sender.start(Messages + 1, [](int i) -> MqttRawPublisher::Message {
            if (i == Messages) // once it is heard, the data before it has come in
                return {POINT_TOPIC + "/heartbeat", heartbeatFrom("marker", "terminal", -1)};
            return {POINT_TOPIC, denseMessage(i, MessageBytes)};
        });
        // The first batch's job waits for the lock, longer than its next
        // message takes to read: a read that did not wait for it is done
        // before the job gives up.
        const auto failedOnTheLock = [&] {
            return int(capture.messages(QStringLiteral("[SYNCDB] op=updateOrder status=error")).size());
        };
        // A message received is held until its batch fails on the lock.
        const auto received = [&] { return other.service->heldMessages() + failedOnTheLock(); };
        const auto allIn = [&] { return sender.done() && !heard.isEmpty(); };
        for (int before = received(); !allIn(); before = received()) {
            if (!waitUntil([&] { return allIn() || received() > before; }, kEventPatienceMs))
                break;
        }
        QVERIFY(allIn());
        QVERIFY(sender.ok());
        QVERIFY(waitUntil([&] { return failedOnTheLock() >= 1; }, kEventPatienceMs));
        const double peak = AllocationMeter::heldPeak() / MiB;
        const double residentPeak = peakResidentMiB();
        const int held = other.service->heldMessages();
        const int failed = failedOnTheLock();
        // Counted apart, a batch that has just failed is still held too.
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        // Held: the texts (within the budget) and one batch parsed. Beside
        // them, one message in the sender and two in the receiving client
        // on its way in (the library's and the copy handed over), and room
        // for the rest of the process's work meanwhile.
        const double texts = Messages * (MessageBytes / MiB);
        const double bound = idle + texts + oneBatchMiB + 3 * (MessageBytes / MiB) + 32;
        qInfo() << "held MiB idle" << idle << "peak" << peak << "bound" << bound << "one batch parsed" << oneBatchMiB
                << "resident MiB idle" << residentIdle << "peak" << residentPeak << "held messages" << held
                << "failed on the lock" << failed;
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join('\n'))); // the budget took them all
        QVERIFY2(peak <= bound, qPrintable(QStringLiteral("held peak %1 MiB over %2 MiB").arg(peak).arg(bound)));
    }

    // Large data messages at QoS 1, more than the client's queue holds,
    // arrive while the GUI thread is busy: the client holds them at the
    // broker and takes them once the thread is free, and every row is
    // stored; nothing is dropped, since the service's budget takes them all.
    void largeMessagesDuringAGuiStallAreAllStored()
    {
        constexpr int Messages = 10;
        constexpr int Rows = 1000;
        constexpr int CommentChars = 10 * 1024; // about 10 MiB a message
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        other.service->run();
        QVERIFY(connected(other));
        QVERIFY(subscribed(*m_broker, 1));
        LogCapture capture;
        std::atomic<qint64> sentBytes{0};
        MqttRawPublisher sender(*m_broker);
        sender.start(Messages, [&sentBytes](int i) -> MqttRawPublisher::Message {
            QByteArray payload = ordersMessage(i, Rows, CommentChars);
            sentBytes += payload.size();
            return {POINT_TOPIC, std::move(payload), 1};
        });
        // The GUI thread takes no event until the client holds what it
        // read; what comes after waits at the broker.
        bool held = false;
        {
            const QDeadlineTimer giveUp(ServiceWaitMs);
            while (!other.service->receivingHeld() && !giveUp.hasExpired())
                QThread::msleep(10);
            held = other.service->receivingHeld();
        }
        QVERIFY(waitUntil([&] { return sender.done(); }, ServiceWaitMs));
        QVERIFY(sender.ok());
        const auto stored = [&] { return m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(); };
        (void)waitUntil([&] { return stored() == Messages * Rows; }, ServiceWaitMs);
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        qInfo() << "MiB sent" << sentBytes / (1024.0 * 1024.0) << "held" << held << "rows stored" << stored()
                << dropped;
        QVERIFY(sentBytes > MqttClient::MaxQueuedBytes);
        QCOMPARE(stored(), Messages * Rows);
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join('\n')));
        QVERIFY(held);
        QVERIFY(other.service->isConnect());
    }

    // The GUI thread takes nothing until the client, holding at its queue's
    // bound, has left its socket unread so long that the connection ended.
    // What the broker had not delivered waits in the terminal's session and
    // comes on the next connection: once the thread is free, every row is
    // applied, in the order sent.
    void aConnectionLostWhileHoldingLosesNoMessage()
    {
        // The library's least: the unread connection ends after about twice that.
        constexpr int KeepAliveSeconds = 5;
        constexpr int Big = 5; // about 14 MiB each: together past the client's queue bound
        constexpr int BigRows = 1000;
        constexpr int CommentChars = 14 * 1024;
        constexpr int Small = 20; // one row of its own each, and the shared row "last"
        Terminal other(*m_broker, "dev-b", 2, false);
        other.service->setHeartbeatInterval(60000);
        other.service->setKeepAliveSeconds(KeepAliveSeconds);
        other.service->run();
        QVERIFY(connected(other));
        QVERIFY(subscribed(*m_broker, 1));
        QSignalSpy applied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        QList<MqttClient::ClientState> states;
        connect(other.service.get(), &ILocalSyncDbService::connectedChanged, this,
                [&] { states << other.service->clientState(); });
        MqttRawPublisher sender(*m_broker);
        sender.start(Big + Small, [](int i) -> MqttRawPublisher::Message {
            if (i < Big)
                return {POINT_TOPIC, ordersMessage(i, BigRows, CommentChars), 1};
            const QJsonArray rows{QJsonObject{{"uuid", QStringLiteral("s%1").arg(i)}, {"updated_at", 1}},
                                  QJsonObject{{"uuid", "last"}, {"comment", QString::number(i)}, {"updated_at", 1}}};
            const QJsonObject body{{"from", "qu-dev-z"}, {"content", QJsonObject{{"order", rows}}}};
            return {POINT_TOPIC, QJsonDocument(body).toJson(QJsonDocument::Compact), 1};
        });
        // No event is handled here: the client holds, and since nothing is
        // taken, its hold ends only with the connection. The hold comes once
        // the big messages are in, which a loaded machine passes through the
        // broker at a few MiB a second: it is waited for while the sender
        // sends, and a patience more once it is done.
        bool held = false;
        bool ended = false;
        {
            QDeadlineTimer giveUp(QDeadlineTimer::Forever);
            while (!giveUp.hasExpired() && !(held = other.service->receivingHeld())) {
                if (sender.done() && giveUp.isForever())
                    giveUp.setRemainingTime(ServiceWaitMs);
                QThread::msleep(10);
            }
            giveUp.setRemainingTime(ServiceWaitMs);
            while (held && !giveUp.hasExpired() && !(ended = !other.service->receivingHeld()))
                QThread::msleep(10);
        }
        QVERIFY(held);
        QVERIFY(ended);
        const auto reconnected = [&] {
            return states.contains(MqttClient::Disconnected) && other.service->isConnect();
        };
        const auto stored = [&] { return m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(); };
        const int expected = Big * BigRows + Small + 1;
        // A message delivered twice is applied before the last one: the
        // broker keeps their order.
        (void)waitUntil([&] {
            return reconnected() && sender.done() && stored() == expected && applied.size() >= Big + Small;
        }, ServiceWaitMs);
        qInfo() << "states" << states << "rows stored" << stored() << "of" << expected << "batches applied"
                << applied.size();
        QVERIFY(sender.ok());
        QVERIFY(reconnected());
        QCOMPARE(stored(), expected);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'last'").toString(),
                 QString::number(Big + Small - 1));
        // At least once: a message whose acknowledgement the ended connection
        // did not carry may come again, and applying it again changes nothing.
        QVERIFY(applied.size() >= Big + Small);
    }

    // The service goes right after its stop: rows still waiting for the
    // debounce leave before the connection does.
    void rowsWaitingForTheDebounceLeaveAtStop()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        Terminal other(*m_broker, "dev-b", 2, false);
        master.service->setDebounceInterval(60000);
        master.service->run();
        other.service->run();
        QVERIFY(connected(master) && connected(other));
        QVERIFY(subscribed(*m_broker, 2));
        QSignalSpy otherApplied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        master.service->publish({journalRow("o5", "order", {{"comment", "last"}, {"updated_at", 1}})});
        master.service->stop();
        master.service.reset();
        QTRY_COMPARE_WITH_TIMEOUT(otherApplied.size(), 1, ServiceWaitMs);
        QCOMPARE(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o5'").toString(), QStringLiteral("last"));
    }

    void rowsQueuedWhileDisconnectedGoOutOnReconnect()
    {
        Terminal master(*m_broker, "dev-a", 1, true);
        Terminal other(*m_broker, "dev-b", 2, false);
        master.service->run();
        other.service->run();
        QVERIFY(connected(master) && connected(other));
        QVERIFY(subscribed(*m_broker, 2));

        // The send after the reconnect waits for the other terminal's
        // subscription (see below).
        master.service->setDebounceInterval(ServiceWaitMs);
        m_broker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!master.service->isConnect(), ServiceWaitMs);
        QSignalSpy otherApplied(other.service.get(), &ILocalSyncDbService::updateEnvEntity);
        master.service->publish({journalRow("o9", "order", {{"comment", "offline"}, {"updated_at", 1}})});
        master.service->forceSync(); // a send attempt while down keeps the rows
        QVERIFY(m_broker->start());
        QVERIFY(connected(master) && connected(other));
        QVERIFY(subscribed(*m_broker, 4));
        // Restarts the debounce that the reconnect started; one that was
        // not started stays off, and the rows would never go.
        master.service->setDebounceInterval(ShortMs);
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
    // Two masters of one device uuid on the given folders, so that each
    // hands on the rows it applied, which tells the two apart on the one
    // database of this process: each keeps its connection and applies every
    // message `sender` sends; `said` is the one line about a shared id they
    // give, if any. `ids` gets their client ids.
    void bothApplyEveryMessage(MqttClient &sender, const QString &firstFolder, const QString &secondFolder,
                               bool copyId, const QString &said, int round, QStringList *ids)
    {
        constexpr int Messages = 20;
        LogCapture capture;
        Terminal a(*m_broker, "dev-one-image", 2, true, firstFolder);
        Terminal b(*m_broker, "dev-one-image", 2, true, secondFolder);
        QMutex appliedMutex;
        QMap<Terminal *, QSet<QString>> applied;
        for (Terminal *t : {&a, &b}) {
            t->service->setHeartbeatInterval(60000);
            t->service->setBackSyncJournal([&appliedMutex, &applied, t](const QJsonObject &changes) {
                QMutexLocker lock(&appliedMutex);
                for (const QJsonValue &row : changes.value("order").toArray())
                    applied[t].insert(row.toObject().value("uuid").toString());
            });
        }
        const QString warm = QStringLiteral("r%1-warm-").arg(round);
        const QString sent = QStringLiteral("r%1-m-").arg(round);
        const auto appliedBy = [&](Terminal *t, const QString &prefix) {
            QMutexLocker lock(&appliedMutex);
            int count = 0;
            for (const QString &uuid : std::as_const(applied[t]))
                count += uuid.startsWith(prefix) ? 1 : 0;
            return count;
        };
        a.service->run();
        QVERIFY(connected(a));
        if (copyId)
            QVERIFY(QFile::copy(QDir(firstFolder).filePath(INSTALLATION_ID_FILE),
                                QDir(secondFolder).filePath(INSTALLATION_ID_FILE)));
        b.service->run();

        // An id still shared is given up first (the broker's take-overs
        // end), then both are subscribed: a message reaches each.
        const auto idLines = [&] { return capture.messages(QStringLiteral("[MQTT] op=clientId")); };
        if (!said.isEmpty()) {
            QVERIFY(waitUntil([&] { return !idLines().isEmpty(); }, ServiceWaitMs));
            QVERIFY2(idLines().at(0).startsWith(said), qPrintable(idLines().at(0)));
        }
        int warmUps = 0;
        QTimer warmUp;
        connect(&warmUp, &QTimer::timeout, this, [&] {
            sender.publish(POINT_TOPIC, dataMessage(warm + QString::number(warmUps++), "warm", 1), 1);
        });
        warmUp.start(2 * ShortMs);
        const bool bothReached =
            waitUntil([&] { return appliedBy(&a, warm) > 0 && appliedBy(&b, warm) > 0; }, ServiceWaitMs);
        warmUp.stop();
        qInfo() << "round" << round << "client ids" << a.service->clientId() << b.service->clientId()
                << "warm-ups" << warmUps << idLines();
        QVERIFY(bothReached);

        QSignalSpy statesA(a.service.get(), &ILocalSyncDbService::connectedChanged);
        QSignalSpy statesB(b.service.get(), &ILocalSyncDbService::connectedChanged);
        for (int i = 0; i < Messages; ++i)
            sender.publish(POINT_TOPIC, dataMessage(sent + QString::number(i), "sent", 1), 1);
        (void)waitUntil([&] { return appliedBy(&a, sent) == Messages && appliedBy(&b, sent) == Messages; },
                        ServiceWaitMs);
        QCOMPARE(appliedBy(&a, sent), Messages);
        QCOMPARE(appliedBy(&b, sent), Messages);
        QCOMPARE(statesA.size(), 0);
        QCOMPARE(statesB.size(), 0);
        QVERIFY(a.service->isConnect() && b.service->isConnect());

        const QStringList lines = idLines();
        if (said.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(lines.join(" | "))));
            QVERIFY(!a.service->clientId().isEmpty() && !b.service->clientId().isEmpty());
            QVERIFY(a.service->clientId() != b.service->clientId());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.at(0).startsWith(said), qPrintable(lines.at(0)));
        }
        *ids = QStringList{a.service->clientId(), b.service->clientId()};
    }

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<MosquittoBroker> m_broker;
};

VX4_REGISTER_TEST(TestMqttSyncDBService)

#include "tst_mqttsyncdbservice.moc"
