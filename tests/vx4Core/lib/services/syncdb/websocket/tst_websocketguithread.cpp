#include "allocationmeter.h"
#include "appcore/appenv.h"
#include "hallstexts.h"
#include "logic/logicservice.h"
#include "openedlinkend.h"
#include "pointdbfixture.h"
#include "rawwebsocket.h"
#include "terminalenv.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QWebSocket>
#include <QtTest>
#include <atomic>
#include <memory>
#include <vector>

namespace {
constexpr quint64 MiB = 1024 * 1024;
const QString POINT = QStringLiteral("point-1");
// A million dense rows are about 60 MiB of text.
constexpr int Rows = 1000000;
// What the GUI thread may allocate while a large message, taken in already,
// goes its way: the small messages around it and the bookkeeping of its
// slices and jobs take a few hundred KiB; a copy of it, whole or in pieces,
// takes its size (34 MiB for the answer, 60 MiB for the others; twice that
// as UTF-16).
constexpr quint64 GuiThreadBytes = 4 * MiB;

// The terminal under test, on a fresh point database, its peer server
// running. Pings go by hand only: the other ends, in this process, may
// answer one only after reading a whole large message.
struct MeshTerminal
{
    MeshTerminal(int userId, const QString &device)
    {
        qApp->setProperty("SHORT_APP_NAME", "qu");
        setUpTerminalEnv(env, userId, device, POINT);
        peer.setPingInterval(3600 * 1000);
        peer.run();
    }

    // The terminal's end of the link whose other end is at `remotePort`.
    QWebSocket *linkTo(quint16 remotePort) const
    {
        for (QWebSocket *socket : peer.findChildren<QWebSocket *>()) {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->peerPort() == remotePort)
                return socket;
        }
        return nullptr;
    }

    PointDbFixture db{PointDbFixture::Started};
    AppEnv env;
    LogicService logic{&env};
    WebSocketPeer peer{&env, &logic};
};

// A handheld, or a terminal that opens its link to the terminal under test,
// reading on a thread of its own: what it takes in costs the tested GUI
// thread nothing. It keeps the size of every text it received and the
// status of every answer.
class FarEnd
{
public:
    FarEnd(quint16 port, const QJsonObject &handshake)
        : m_thread(QThread::create([this, port, handshake] { run(port, handshake); }))
    {
        m_thread->start();
    }
    ~FarEnd()
    {
        m_done = true;
        m_thread->wait();
    }

    // Its own port once its link is open; 0 before, or when it failed.
    quint16 localPort() const { return m_localPort; }
    QList<qsizetype> sizes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sizes;
    }
    QString answer(const QString &requestId) const
    {
        QMutexLocker lock(&m_mutex);
        return m_statuses.value(requestId);
    }

private:
    void run(quint16 port, const QJsonObject &handshake)
    {
        RawWebSocket socket;
        if (!socket.open(port))
            return;
        socket.sendText(handshake);
        m_localPort = socket.socket.localPort();
        qsizetype seen = 0;
        while (!m_done) {
            (void)QTest::qWaitFor([&] { return m_done.load() || socket.texts.size() > seen; }, 50);
            for (; seen < socket.texts.size(); ++seen) {
                QByteArray &text = socket.texts[seen];
                const qsizetype size = text.size();
                const QJsonObject answer =
                    size < 64 * 1024 ? QJsonDocument::fromJson(text).object() : QJsonObject();
                text = QByteArray(); // only its size is kept
                QMutexLocker lock(&m_mutex);
                m_sizes.append(size);
                if (answer.value("type") == QLatin1String("response"))
                    m_statuses.insert(answer.value("request_id").toString(), answer.value("status").toString());
            }
        }
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<quint16> m_localPort{0};
    mutable QMutex m_mutex;
    QList<qsizetype> m_sizes;
    QHash<QString, QString> m_statuses;
};

QJsonObject handheldHandshake(const QString &id)
{
    return {{"type", "handshake"}, {"from", id}, {"role", "client"}, {"long_name", "waiter"},
            {"terminal_name", "Handheld " + id}};
}

QJsonObject peerHandshake(const QString &id, int userId)
{
    return {{"type", "handshake"}, {"from", id}, {"role", "peer"}, {"terminal_user_id", userId},
            {"terminal_name", "Far " + id}, {"long_name", "terminal"}, {"point_uuid", POINT}};
}
}

// What the GUI thread does with a large message once Qt has taken it in:
// the same text object the socket hands over is handed to the terminal
// through the socket's own signal, so that Qt's intake (which allocates
// hundreds of MiB there, more or less by a hundred from one run to the
// next) lies outside the measured window, and what is left is the
// terminal's own work on it. Every other end of a link reads on a thread
// of its own.
class TestWebSocketPeerGuiThread : public QObject
{
    Q_OBJECT
private slots:
    // Each way a large message leaves the terminal: a follower passing a
    // handheld's sync on to its master; the master relaying one to the
    // terminals on the links it opened, to its handhelds and to the
    // terminals whose links it accepted (two of each, who share one buffer
    // where the text goes out as it is); an answer passed along from one
    // terminal to another; an answer of its own, made on a worker. Each
    // arrives whole where it goes. The GUI thread allocates a few hundred
    // KiB meanwhile, whatever the machine's load: a copy of the message
    // there, whole or in pieces, costs its size or more.
    void aLargeMessageTakenInIsNotCopiedOnTheGuiThread_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a follower passes a sync on to its master") << "pass-on";
        QTest::newRow("the master relays a sync to the terminals it linked to") << "relay";
        QTest::newRow("the master relays a sync to its handhelds") << "relay-handhelds";
        QTest::newRow("the master relays a sync on links it accepted") << "relay-incoming";
        QTest::newRow("an answer passed along to another terminal") << "forward";
        QTest::newRow("an answer to another terminal") << "answer";
    }

    void aLargeMessageTakenInIsNotCopiedOnTheGuiThread()
    {
        QFETCH(QString, path);
        const bool passOn = path == QLatin1String("pass-on");
        const bool forward = path == QLatin1String("forward");
        const bool answer = path == QLatin1String("answer");
        const bool fromHandheld = !forward && !answer;
        constexpr int AnswerRows = 300000;

        MeshTerminal a(passOn ? 5 : 1, "aaa"); // a follower has the larger user id
        if (answer)
            QVERIFY(a.db.exec(QStringLiteral(
                "INSERT INTO hall (id, uuid, name, created_at, updated_at) "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "SELECT i, 'hall-' || i, 'Hall ' || i, 1700000000, 1700000000 FROM n").arg(AnswerRows)));
        const quint16 port = a.peer.serverPort();
        QStringList linked; // the terminals the terminal under test opens links to
        if (passOn)
            linked = {"mmm"};
        else if (path == QLatin1String("relay") || forward)
            linked = {"sss", "ttt"};
        else if (answer)
            linked = {"sss"};
        std::vector<std::unique_ptr<OpenedLinkEnd>> opened;
        for (const QString &id : std::as_const(linked)) {
            opened.push_back(std::make_unique<OpenedLinkEnd>(id, passOn ? 1 : 5));
            a.peer.onPeerDiscovered("127.0.0.1", opened.back()->port());
        }
        std::vector<std::unique_ptr<FarEnd>> far; // the receivers that opened their links
        if (path == QLatin1String("relay-handhelds")) {
            far.push_back(std::make_unique<FarEnd>(port, handheldHandshake("wt-r1")));
            far.push_back(std::make_unique<FarEnd>(port, handheldHandshake("wt-r2")));
        } else if (path == QLatin1String("relay-incoming")) {
            far.push_back(std::make_unique<FarEnd>(port, peerHandshake("fff", 5)));
            far.push_back(std::make_unique<FarEnd>(port, peerHandshake("ggg", 6)));
        }
        std::unique_ptr<FarEnd> source;
        if (fromHandheld)
            source = std::make_unique<FarEnd>(port, handheldHandshake("wt-large"));
        const qsizetype peers = linked.size() + (path == QLatin1String("relay-incoming") ? 2 : 0);
        const qsizetype handhelds = (fromHandheld ? 1 : 0) + (path == QLatin1String("relay-handhelds") ? 2 : 0);
        QTRY_COMPARE(a.peer.peerIds().size(), peers);
        QTRY_COMPARE(a.peer.clientIds().size(), handhelds);
        QTRY_COMPARE(a.peer.isMasterTerminal(), !passOn);
        QThreadPool::globalInstance()->waitForDone(); // the backlog read at each registration
        QWebSocket *link = fromHandheld ? a.linkTo(source->localPort()) : a.linkTo(opened.front()->port());
        QVERIFY(link);

        // The text as the socket would hand it over, made before the window.
        const QByteArray utf8 = fromHandheld ? hallsSync("wt-large", "large", Rows)
            : forward                        ? hallsAnswer("sss", "ttt", "large", Rows)
                                             : QJsonDocument(QJsonObject{{"type", "request"},
                                                                         {"cmd", "initDB"},
                                                                         {"from", "sss"},
                                                                         {"request_id", "load"},
                                                                         {"payload", QJsonObject{{"tables", QJsonArray{"hall"}}}}})
                                                   .toJson(QJsonDocument::Compact);
        const QString text = QString::fromUtf8(utf8);

        QVERIFY(AllocationMeter::active());
        AllocationMeter gui;
        gui.start();
        emit link->textMessageReceived(text);
        // Where it goes, whole.
        if (fromHandheld)
            QTRY_COMPARE(source->answer("large"), QStringLiteral("ok"));
        const QString type = fromHandheld ? QStringLiteral("request") : QStringLiteral("response");
        const QString cmd = fromHandheld ? QStringLiteral("sync") : QStringLiteral("initDB");
        const auto first = forward ? opened.end() - 1 : opened.begin(); // an answer goes to its addressee only
        for (auto end = first; end != opened.end(); ++end) {
            QTRY_COMPARE((*end)->received(type, cmd).size(), 1);
            QCOMPARE((*end)->received(type, cmd).first().rows, qsizetype(answer ? AnswerRows : Rows));
        }
        for (const auto &receiver : far)
            QTRY_VERIFY(receiver->sizes().contains(utf8.size()));
        QThreadPool::globalInstance()->waitForDone(); // what is freed on the pool, so that it is not freed here
        const quint64 allocated = gui.allocatedBytes();
        const quint64 largest = gui.largestBlock();
        const qsizetype messageBytes = answer ? opened.front()->received(type, cmd).first().bytes : utf8.size();

        qInfo("%s, a message of %lld MiB: the GUI thread allocated %llu KiB in %llu blocks, the largest "
              "%llu KiB (bound %llu MiB)",
              qPrintable(path), qint64(messageBytes >> 20), allocated >> 10, gui.allocations(), largest >> 10,
              GuiThreadBytes >> 20);
        QVERIFY2(allocated < GuiThreadBytes,
                 qPrintable(QStringLiteral("the GUI thread allocated %1 MiB beside a message of %2 MiB")
                                .arg(allocated >> 20)
                                .arg(messageBytes >> 20)));
    }
};

VX4_REGISTER_TEST(TestWebSocketPeerGuiThread)
#include "tst_websocketguithread.moc"
