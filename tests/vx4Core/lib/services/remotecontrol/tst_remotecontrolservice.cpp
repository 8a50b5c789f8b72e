#include "fakeserver.h"
#include "logcapture.h"
#include "patience.h"
#include "remoterelay.h"
#include "testrunner.h"

#include "appcore/appenv.h"
#include "services/remotecontrol/iconnectionstrategy.h"
#include "services/remotecontrol/remotecontrolservice.h"

#include <QImage>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

// The event and video relays of the remote-control server on 127.0.0.1:
// one WebSocket server that keeps every connection with its path, its
// Authorization header and the binary messages it sent.
class RemoteChannelServer : public QObject
{
public:
    struct Peer {
        QWebSocket *socket = nullptr;
        QString path;
        QByteArray authorization;
        QList<QByteArray> messages;
    };

    RemoteChannelServer() : m_server(QStringLiteral("remote"), QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                auto peer = std::make_shared<Peer>();
                peer->socket = socket;
                peer->path = socket->requestUrl().path();
                peer->authorization = socket->request().rawHeader("Authorization");
                connect(socket, &QWebSocket::binaryMessageReceived, this,
                        [peer](const QByteArray &message) { peer->messages.append(message); });
                m_peers.append(peer);
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int port() const { return m_server.serverPort(); }
    int peerCount() const { return int(m_peers.size()); }
    std::shared_ptr<Peer> peer(const QString &path) const
    {
        for (const auto &peer : m_peers)
            if (peer->path == path)
                return peer;
        return nullptr;
    }
    void sendToEvents(const QByteArray &message)
    {
        peer(QStringLiteral("/events/sender"))->socket->sendBinaryMessage(message);
    }

private:
    QWebSocketServer m_server;
    QList<std::shared_ptr<Peer>> m_peers;
};

namespace {
const QString kRemoteTestToken = QStringLiteral("test-token-7Qx");

void remoteSettle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool anyLineHolds(const LogCapture &log, const QString &text)
{
    for (const QString &message : log.messages())
        if (message.contains(text))
            return true;
    return false;
}
}

class TestRemoteControlService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<RemoteChannelServer> m_channels;
    std::unique_ptr<RemoteRelay> m_relay;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<RemoteControlService> m_service;
    QStringList m_statuses;
    QVariantList m_data;
    QJsonObject m_room;

    void configure(const std::function<void(RemoteControlConfig &)> &change)
    {
        RemoteControlConfig config = m_env->remoteControlConfig.get();
        change(config);
        m_env->remoteControlConfig.set(config);
    }

    QQuickWindow *showWindow(int width, int height)
    {
        m_engine->loadData(QStringLiteral("import QtQuick\nWindow { visible: true; width: %1; "
                                          "height: %2; color: \"#336699\"\n"
                                          "Text { text: \"queue\"; font.pixelSize: 40 } }")
                               .arg(width)
                               .arg(height)
                               .toUtf8());
        auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // Starts and waits until both channels are open.
    bool startConnected()
    {
        m_service->start();
        if (!QTest::qWaitFor([this] { return m_statuses.contains("event_connected"); }, kEventPatienceMs))
            return false;
        return QTest::qWaitFor([this] { return m_statuses.contains("video_connected"); }, kEventPatienceMs);
    }

    QStringList receiverStatuses() const
    {
        QStringList found;
        for (const QString &status : m_statuses)
            if (status.endsWith(QLatin1String("_receiver_connected"))
                || status.endsWith(QLatin1String("_receiver_disconnected")))
                found.append(status);
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Lets the window grab work on the offscreen platform.
        qputenv("QT_QUICK_BACKEND", "software");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_channels = std::make_unique<RemoteChannelServer>();
        m_relay = std::make_unique<RemoteRelay>();
        m_env = std::make_unique<AppEnv>();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_service = std::make_unique<RemoteControlService>(m_env.get());
        m_statuses.clear();
        m_data.clear();
        connect(m_service.get(), &RemoteControlService::changeStatus, this,
                [this](const QString &status, const QVariant &data) {
                    m_statuses.append(status);
                    m_data.append(data);
                });
        configure([this](RemoteControlConfig &config) {
            config.host = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
            config.apiToken = kRemoteTestToken;
            config.udp_port = m_relay->port();
            config.type_connection = QStringLiteral("udp");
        });
        m_room = {{"ws_events", m_channels->url("/events")},
                  {"ws_video", m_channels->url("/video")},
                  {"code", "ROOM42"}};
        m_server->route("POST", "/rooms",
                        [this](const FakeRequest &) { return FakeResponse::json(m_room); });
    }

    void cleanup()
    {
        m_service.reset();
        m_engine.reset();
        m_env.reset();
        m_relay.reset();
        m_channels.reset();
        m_server.reset();
    }

    void startAsksForARoomAndOpensBothChannels()
    {
        LogCapture log;
        QVERIFY(showWindow(640, 480));
        m_service->attachEngine(m_engine.get());
        QVERIFY(startConnected());

        const QList<FakeRequest> rooms = m_server->requests("/rooms");
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms[0].method, QByteArray("POST"));
        QCOMPARE(rooms[0].body, QByteArray(R"({"type_connection":"udp"})"));
        QCOMPARE(rooms[0].header("Authorization"), "Bearer " + kRemoteTestToken.toUtf8());
        QCOMPARE(rooms[0].header("Content-Type"), QByteArray("application/json"));

        // The UDP channel reports itself connected while it is being built,
        // before the room is announced.
        QCOMPARE(m_statuses.mid(0, 3),
                 QStringList({"start", "video_connected", "wait_connect_receiver"}));
        QCOMPARE(m_data[2].toString(), QStringLiteral("ROOM42"));
        const auto events = m_channels->peer("/events/sender");
        QVERIFY(events);
        QCOMPARE(events->authorization, "Bearer " + kRemoteTestToken.toUtf8());
        QVERIFY(m_service->isConnected());
        QCOMPARE(m_channels->peerCount(), 1); // UDP video: no video socket

        QVERIFY(m_relay->waitForDatagrams(1));
        QCOMPARE(m_relay->datagrams().first(), QByteArray("SREG\nROOM42\n"));
        // The pacer runs: frames reach the relay.
        QTRY_VERIFY_WITH_TIMEOUT(!m_relay->images().isEmpty(), kEventPatienceMs);

        // Only the first answer of a room counts.
        m_relay->play();
        m_relay->play();
        QTRY_COMPARE(receiverStatuses(), QStringList({"video_receiver_connected"}));
        remoteSettle(100);
        QCOMPARE(receiverStatuses(), QStringList({"video_receiver_connected"}));

        m_service->stop();
        QTRY_VERIFY(m_statuses.contains("event_disconnected"));
        QVERIFY(m_statuses.contains("stop"));
        QVERIFY(!m_service->isConnected());
        QTRY_VERIFY(m_relay->datagrams().contains(QByteArray("SFINISH\nROOM42\n")));
        QVERIFY(!anyLineHolds(log, kRemoteTestToken));
    }

    void failedRoomRequestOpensNothing()
    {
        LogCapture log;
        m_server->route("POST", "/rooms", [](const FakeRequest &) {
            return FakeResponse::raw(500, "{}");
        });
        m_service->start();
        QTRY_COMPARE(m_statuses, QStringList({"start", "error_start"}));
        QVERIFY(!m_data[1].toString().isEmpty());
        remoteSettle(150);
        QCOMPARE(m_statuses.size(), 2);
        QCOMPARE(m_channels->peerCount(), 0);
        QVERIFY(m_relay->datagrams().isEmpty());
        QVERIFY(!log.messages("[REMOTECONTROL] op=start status=error http-error=QNetworkReply::")
                     .isEmpty());

        m_service->stop();
        QCOMPARE(m_statuses.last(), QStringLiteral("stop"));
        remoteSettle(50);
        QCOMPARE(m_statuses.size(), 3);
        QVERIFY(!anyLineHolds(log, kRemoteTestToken));
    }

    // Only the latest start opens channels, and none after a stop.
    void aPendingRoomRequestIsDroppedByTheNextStartOrStop()
    {
        m_server->route("POST", "/rooms", [this](const FakeRequest &) {
            return FakeResponse::json(m_room).delayed(150);
        });
        m_service->start();
        m_service->start();
        m_service->stop();
        remoteSettle(400);
        QCOMPARE(m_statuses, QStringList({"start", "start", "stop"}));
        QCOMPARE(m_channels->peerCount(), 0);
        QVERIFY(m_relay->datagrams().isEmpty());
        QVERIFY(!m_service->isConnected());

        m_statuses.clear();
        m_service->start();
        m_service->start();
        QTRY_VERIFY(m_statuses.contains("event_connected"));
        remoteSettle(300);
        QCOMPARE(m_statuses.count("wait_connect_receiver"), 1);
        QCOMPARE(m_channels->peerCount(), 1);
    }

    // The room reply holds three short strings: one above its limit is
    // refused while it downloads, and nothing opens.
    void aRoomReplyOverItsLimitIsRefused()
    {
        LogCapture log;
        m_room["pad"] = QString(RemoteControlService::maxRoomReplyBytes, 'x');
        m_service->start();
        QTRY_COMPARE(m_statuses, QStringList({"start", "error_start"}));
        QCOMPARE(m_data[1].toString(), QStringLiteral("Ответ сервера удалённого управления слишком велик"));
        remoteSettle(150);
        QCOMPARE(m_statuses.size(), 2);
        QCOMPARE(m_channels->peerCount(), 0);
        QVERIFY(m_relay->datagrams().isEmpty());
    }

    // A message above the limit closes its channel unread, on the event
    // channel and on the WebSocket video channel alike.
    void anOversizedChannelMessageClosesTheChannel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("closed");
        QTest::newRow("event channel") << "/events/sender" << "event_disconnected";
        QTest::newRow("WebSocket video channel") << "/video/sender" << "video_disconnected";
    }
    void anOversizedChannelMessageClosesTheChannel()
    {
        QFETCH(QString, path);
        QFETCH(QString, closed);
        configure([](RemoteControlConfig &config) { config.type_connection = "websocket"; });
        QVERIFY(startConnected());
        // A receiver notice padded one byte past the limit.
        QByteArray notice = QJsonDocument(QJsonObject{{"type", 1504}}).toJson(QJsonDocument::Compact);
        notice.append(QByteArray(qsizetype(IConnectionStrategy::maxIncomingMessageBytes) - notice.size() + 1, ' '));
        const auto peer = m_channels->peer(path);
        QVERIFY(peer);
        peer->socket->sendBinaryMessage(notice);
        QTRY_VERIFY(m_statuses.contains(closed));
        QVERIFY(!m_statuses.contains("event_receiver_connected"));
    }

    void aRoomServerThatNeverAnswersEndsTheStart()
    {
        m_server->route("POST", "/rooms", [](const FakeRequest &) { return FakeResponse::noResponse(); });
        m_service->setRoomTimeout(300);
        m_service->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses, QStringList({"start", "error_start"}), kEventPatienceMs);
        QCOMPARE(m_channels->peerCount(), 0);
    }

    // The room request carries the token: a redirect elsewhere is refused.
    void aRoomRedirectToAnotherPortIsNotFollowed()
    {
        FakeServer elsewhere;
        elsewhere.route("*", "*", [this](const FakeRequest &) { return FakeResponse::json(m_room); });
        const QByteArray target = QStringLiteral("http://127.0.0.1:%1/rooms").arg(elsewhere.port()).toUtf8();
        m_server->route("POST", "/rooms", [target](const FakeRequest &) {
            return FakeResponse::raw(307, QByteArray()).withHeader("Location", target);
        });
        m_service->start();
        QTRY_COMPARE(m_statuses, QStringList({"start", "error_start"}));
        remoteSettle(100);
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(m_channels->peerCount(), 0);
    }

    void unsafeOrIncompleteStartsAreRefused_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("eventsUrl");
        QTest::addColumn<QString>("videoUrl");
        QTest::addColumn<bool>("asksForARoom");
        QTest::newRow("disabled") << "disabled" << "" << "" << false;
        QTest::newRow("no token") << "no token" << "" << "" << false;
        QTest::newRow("no host") << "no host" << "" << "" << false;
        QTest::newRow("event channel on another host")
            << "" << "ws://127.0.0.2:%1/events" << "" << true;
        QTest::newRow("event channel not a WebSocket URL")
            << "" << "http://127.0.0.1:%1/events" << "" << true;
        QTest::newRow("no event channel in the reply") << "" << "-" << "" << true;
        QTest::newRow("WebSocket video on another host")
            << "websocket" << "" << "ws://localhost:%1/video" << true;
    }

    void unsafeOrIncompleteStartsAreRefused()
    {
        QFETCH(QString, setting);
        QFETCH(QString, eventsUrl);
        QFETCH(QString, videoUrl);
        QFETCH(bool, asksForARoom);
        LogCapture log;
        configure([&](RemoteControlConfig &config) {
            config.enabled = setting != "disabled";
            if (setting == "no token")
                config.apiToken.clear();
            if (setting == "no host")
                config.host.clear();
            if (setting == "websocket")
                config.type_connection = setting;
        });
        if (eventsUrl == "-")
            m_room.remove("ws_events");
        else if (!eventsUrl.isEmpty())
            m_room["ws_events"] = eventsUrl.arg(m_channels->port());
        if (!videoUrl.isEmpty())
            m_room["ws_video"] = videoUrl.arg(m_channels->port());

        m_service->start();
        QTRY_COMPARE(m_statuses, QStringList({"start", "error_start"}));
        QVERIFY(!m_data[1].toString().isEmpty());
        remoteSettle(150);
        QCOMPARE(m_statuses.size(), 2);
        QCOMPARE(m_server->count("/rooms"), asksForARoom ? 1 : 0);
        QCOMPARE(m_channels->peerCount(), 0);
        QVERIFY(m_relay->datagrams().isEmpty());
        QVERIFY(!anyLineHolds(log, kRemoteTestToken));
    }

    void receiverNotificationsFollowTheConnectionType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("websocket reports every video notice")
            << "websocket"
            << QStringList{"video_receiver_connected", "video_receiver_connected",
                           "video_receiver_disconnected", "video_receiver_disconnected",
                           "event_receiver_connected", "event_receiver_disconnected"};
        QTest::newRow("udp leaves video notices to its relay")
            << "udp" << QStringList{"event_receiver_connected", "event_receiver_disconnected"};
    }

    void receiverNotificationsFollowTheConnectionType()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        configure([&](RemoteControlConfig &config) { config.type_connection = type; });
        QVERIFY(showWindow(320, 240));
        m_service->attachEngine(m_engine.get());
        QVERIFY(startConnected());
        for (int notice : {1501, 1501, 1502, 1503, 1504, 1505})
            m_channels->sendToEvents(QJsonDocument(QJsonObject{{"type", notice}}).toJson());
        QTRY_VERIFY(m_statuses.contains("event_receiver_disconnected"));
        QCOMPARE(receiverStatuses(), expected);
    }

    void framesAreAtMost1280PixelsWide_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("a wide window is scaled down") << QSize(1920, 1080) << QSize(1280, 720);
        QTest::newRow("a narrower one is sent as it is") << QSize(1024, 768) << QSize(1024, 768);
    }

    void framesAreAtMost1280PixelsWide()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, frame);
        configure([](RemoteControlConfig &config) { config.type_connection = "websocket"; });
        QQuickWindow *shown = showWindow(window.width(), window.height());
        QVERIFY(shown);
        QCOMPARE(shown->size(), window);
        m_service->attachEngine(m_engine.get());
        QVERIFY(startConnected());
        QCOMPARE(m_statuses.mid(0, 2), QStringList({"start", "wait_connect_receiver"}));
        const auto video = m_channels->peer("/video/sender");
        QVERIFY(video);
        QCOMPARE(video->authorization, "Bearer " + kRemoteTestToken.toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(!video->messages.isEmpty(), kEventPatienceMs);
        const QImage image = QImage::fromData(video->messages.first(), "JPEG");
        QCOMPARE(image.size(), frame);
    }

    void operatorInputMovesTheWindowsPointer()
    {
        // Attached before the window exists: it is taken once created.
        m_service->attachEngine(m_engine.get());
        QVERIFY(showWindow(800, 600));
        QSignalSpy moves(m_service.get(), &RemoteControlService::remoteMouseMove);
        QVERIFY(startConnected());
        m_channels->sendToEvents(R"({"type":5,"x":32767.5,"y":32767.5})");
        QVERIFY(moves.wait(kEventPatienceMs));
        QCOMPARE(moves.first().first().toPoint(), QPoint(400, 300));
    }

    void destroyedDuringASendLeavesWholeFrames()
    {
        QVERIFY(showWindow(1280, 1024));
        m_service->attachEngine(m_engine.get());
        QVERIFY(startConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!m_relay->images().isEmpty(), kEventPatienceMs);
        m_service->captureAndSendScreen(90);
        m_service.reset();
        remoteSettle(100);
        QHash<quint32, int> chunks;
        QHash<quint32, int> counts;
        for (const QByteArray &image : m_relay->images()) {
            ++chunks[RemoteRelay::frameNumber(image)];
            counts[RemoteRelay::frameNumber(image)] = RemoteRelay::chunkCount(image);
        }
        for (auto it = chunks.cbegin(); it != chunks.cend(); ++it)
            QCOMPARE(it.value(), counts.value(it.key()));
    }
};

VX4_REGISTER_TEST(TestRemoteControlService)
#include "tst_remotecontrolservice.moc"
