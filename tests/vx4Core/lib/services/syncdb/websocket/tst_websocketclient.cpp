#include "appcore/appenv.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "models/syncmodel.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "shared/compression/gzip.h"
#include "pointdbfixture.h"
#include "testrunner.h"
#include "writerturnholder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <memory>

namespace {
QString clientCompact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

quint16 clientFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The application names the environment reads while it is built.
struct HandheldNames
{
    HandheldNames()
        : shortName(qApp->property("SHORT_APP_NAME")), longName(qApp->property("LONG_APP_NAME"))
    {
        qApp->setProperty("SHORT_APP_NAME", "wt");
        qApp->setProperty("LONG_APP_NAME", "waiter");
    }
    ~HandheldNames()
    {
        qApp->setProperty("SHORT_APP_NAME", shortName);
        qApp->setProperty("LONG_APP_NAME", longName);
    }
    QVariant shortName;
    QVariant longName;
};

// A terminal's peer server as a handheld meets it: one WebSocket server on
// loopback that records what arrives and answers when told.
struct StandInTerminal
{
    explicit StandInTerminal(quint16 port = 0)
    {
        listening = server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket *socket = server.nextPendingConnection()) {
                sockets.append(socket);
                ++connections;
                QObject::connect(socket, &QWebSocket::textMessageReceived, &server,
                                 [this](const QString &text) {
                                     received.append(QJsonDocument::fromJson(text.toUtf8()).object());
                                 });
            }
        });
    }

    QWebSocket *last() const { return sockets.isEmpty() ? nullptr : sockets.constLast(); }
    void send(const QJsonObject &object) { last()->sendTextMessage(clientCompact(object)); }
    bool waitFor(qsizetype count) { return QTest::qWaitFor([&] { return received.size() >= count; }, kEventPatienceMs); }
    QList<QJsonObject> requests(const QString &cmd) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &object : received) {
            if (object.value("cmd").toString() == cmd)
                found.append(object);
        }
        return found;
    }
    QJsonObject answer(const QJsonObject &request, bool ok, const QJsonObject &payload = {}) const
    {
        QJsonObject response{{"type", "response"},
                             {"cmd", request.value("cmd")},
                             {"from", "qu-terminal"},
                             {"to", request.value("from")},
                             {"request_id", request.value("request_id")},
                             {"status", ok ? "ok" : "error"}};
        if (!payload.isEmpty())
            response.insert("payload", payload);
        return response;
    }

    QWebSocketServer server{QStringLiteral("StandIn"), QWebSocketServer::NonSecureMode};
    bool listening = false;
    QList<QWebSocket *> sockets;
    QList<QJsonObject> received;
    int connections = 0;
};

// A handheld with its journal, named "wt-hand-1", pointed at `host:port`.
struct Handheld
{
    Handheld(const QString &host, quint16 port)
    {
        env.initialLoadPending = false;
        env.deviceUuid.set(QStringLiteral("hand-1"));
        TermianlConfig terminal;
        terminal.name = QStringLiteral("Handheld 1");
        env.terminalConfig.set(terminal);
        WaiterConfig waiter;
        waiter.host_ip = host;
        waiter.port = port;
        env.waiterConfig.set(waiter);
        client.setReconnectInterval(100);
        client.setDebounceInterval(50);
    }

    bool connect()
    {
        client.run();
        return QTest::qWaitFor([&] { return client.isConnect(); }, kEventPatienceMs);
    }

    PointDbFixture db{PointDbFixture::Started};
    HandheldNames names;
    AppEnv env;
    LogicService logic{&env};
    WebSocketClient client{&env, &logic};
};

Sync handheldRow(const QString &uuid, const QString &table)
{
    Sync row;
    row.uuid = uuid;
    row.entity_uuid = QStringLiteral("entity-") + uuid;
    row.name = table;
    row.body = {{"uuid", row.entity_uuid}, {"updated_by", 99}};
    row.updated_by = 12;
    return row;
}

int sentRowCount(const PointDbFixture &db)
{
    return db.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 1").toInt();
}
}

class TestWebSocketClient : public QObject
{
    Q_OBJECT
private slots:
    // The first message is the client handshake, exactly.
    void connectingSendsTheHandshake()
    {
        StandInTerminal terminal;
        QVERIFY(terminal.listening);
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QSignalSpy connected(&handheld.client, &ILocalSyncDbService::connectedChanged);
        LogCapture log;
        QVERIFY(handheld.connect());
        QVERIFY(terminal.waitFor(1));
        const QJsonObject expected{{"type", "handshake"},
                                   {"from", "wt-hand-1"},
                                   {"role", "client"},
                                   {"long_name", "waiter"},
                                   {"terminal_name", "Handheld 1"}};
        QCOMPARE(terminal.received.first(), expected);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(log.messages("[SYNCDB] op=connect"), QStringList{"[SYNCDB] op=connect status=ok"});

        // Running again while connected does nothing.
        handheld.client.run();
        QTest::qWait(100);
        QCOMPARE(terminal.connections, 1);
        QCOMPARE(log.messages("[SYNCDB] op=tryConnect").size(), 1);
    }

    // Without a host every attempt stops after its line.
    void anEmptyHostOnlyLogs()
    {
        Handheld handheld(QString(), 0);
        QSignalSpy connected(&handheld.client, &ILocalSyncDbService::connectedChanged);
        QSignalSpy errors(&handheld.client, &WebSocketClient::connectionError);
        LogCapture log;
        handheld.client.run();
        handheld.client.tryConnect();
        QTest::qWait(100);
        QCOMPARE(log.messages(), QStringList(2, "[SYNCDB] op=tryConnect status=start"));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(handheld.client.isConnect(), false);
    }

    // A terminal that takes the TCP connection but never finishes the
    // opening handshake: the first connection times out, is aborted and
    // tried again.
    void aSilentTerminalTimesOutAndIsTriedAgain()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        int accepted = 0;
        QList<QTcpSocket *> held;
        QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection()) {
                held.append(socket);
                ++accepted;
            }
        });
        Handheld handheld("127.0.0.1", silent.serverPort());
        handheld.client.setConnectionTimeout(300);
        QSignalSpy errors(&handheld.client, &WebSocketClient::connectionError);
        QSignalSpy connected(&handheld.client, &ILocalSyncDbService::connectedChanged);
        LogCapture log;
        handheld.client.run();
        QTRY_VERIFY(!errors.isEmpty());
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Превышено время ожидание подключения к:"));
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        QVERIFY(log.messages().contains("[SYNCDB] op=connect status=error reason=timeout"));
        QTRY_VERIFY(accepted >= 2);
        QVERIFY(connected.count() >= 1); // the aborted attempt's disconnection
        handheld.client.stop();
    }

    // A refused connection reports the socket's error and is retried on the
    // reconnect interval until the terminal is there.
    void aRefusedConnectionIsRetriedUntilTheTerminalComes()
    {
        const quint16 port = clientFreePort();
        Handheld handheld("127.0.0.1", port);
        handheld.client.setHeartbeatInterval(50);
        QSignalSpy errors(&handheld.client, &WebSocketClient::connectionError);
        LogCapture log;
        handheld.client.run();
        QTRY_VERIFY(!errors.isEmpty());
        QVERIFY(errors.first().at(1).toString().isEmpty());
        const QStringList lines = log.messages("[SYNCDB] op=connect status=error socket-error=");
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.first().startsWith("[SYNCDB] op=connect status=error "
                                          "socket-error=QAbstractSocket::ConnectionRefusedError msg=\""),
                 qPrintable(lines.first()));
        QTRY_VERIFY(log.messages("[SYNCDB] op=tryConnect").size() >= 3);

        StandInTerminal terminal(port);
        QVERIFY(terminal.listening);
        QTRY_VERIFY(handheld.client.isConnect());
        QTRY_VERIFY(!terminal.requests("heartbeat").isEmpty());
    }

    // A message over the inflate cap closes the link with one line; the
    // handheld connects again.
    void aMessageOverTheCapClosesTheLink()
    {
        StandInTerminal terminal;
        QVERIFY(terminal.listening);
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QVERIFY(handheld.connect());
        LogCapture log;
        QWebSocket *link = terminal.last();
        link->sendBinaryMessage(QByteArray(WebSocketClient::MaxInflatedBytes + 1024 * 1024, 'x'));
        QVERIFY(QTest::qWaitFor([&] { return link->state() == QAbstractSocket::UnconnectedState; }, kEventPatienceMs));
        QCOMPARE(link->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QTRY_COMPARE(log.messages("[SYNCDB] op=receive status=error reason=message-too-large").size(), 1);
        QTRY_COMPARE(terminal.connections, 2);
    }

    // Rows of two tables leave as one batch with "updated_by" of the
    // journal row; only the terminal's "ok" for that batch marks them sent.
    void aBatchIsMarkedSentByItsAcknowledgement()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QVERIFY(handheld.connect());
        const QList<Sync> rows = {handheldRow("r1", "order"), handheldRow("r2", "receipt"),
                                  handheldRow("r3", "order")};
        handheld.env.syncModel->insert(rows).waitForFinished();
        handheld.client.publish(rows.mid(0, 2));
        handheld.client.publish(rows.mid(2));
        QTRY_COMPARE(terminal.requests("sync").size(), 1);
        const QJsonObject request = terminal.requests("sync").first();
        const QJsonObject data = request.value("payload").toObject().value("data").toObject();
        QCOMPARE(data.keys(), QStringList({"order", "receipt"}));
        const QJsonArray orders = data.value("order").toArray();
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(0).toObject().value("uuid").toString(), QStringLiteral("entity-r1"));
        QCOMPARE(orders.at(1).toObject().value("uuid").toString(), QStringLiteral("entity-r3"));
        QCOMPARE(orders.at(0).toObject().value("updated_by").toInt(), 12);
        const QString id = request.value("request_id").toString();
        QCOMPARE(handheld.client.awaitedRequestIds(), QStringList{id});

        terminal.send(terminal.answer(request, false));
        QTest::qWait(100);
        QCOMPARE(sentRowCount(handheld.db), 0);
        QCOMPARE(handheld.client.awaitedRequestIds(), QStringList{id});

        terminal.send(terminal.answer(request, true));
        QTRY_COMPARE(sentRowCount(handheld.db), 3);
        QVERIFY(handheld.client.awaitedRequestIds().isEmpty());
    }

    // A burst of syncs from the terminal (it relays every other device's)
    // while the writer is busy is stored one after another: the handheld
    // gains no thread for each while they wait, and answers every one "ok"
    // once its rows are stored.
    void aBurstOfSyncsIsStoredOneAfterAnother()
    {
        constexpr int Syncs = 1000;
        ThreadsGained threads;
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QVERIFY(handheld.connect());
        QVERIFY(terminal.waitFor(1));
        {
            TurnHolder busyWriter(kEventPatienceMs);
            threads.start();
            for (int i = 0; i < Syncs; ++i) {
                const QString id = QStringLiteral("burst-%1").arg(i);
                terminal.send({{"type", "request"}, {"cmd", "sync"}, {"from", "wt-other"}, {"request_id", id},
                               {"payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{QJsonObject{
                                   {"uuid", id}, {"updated_at", 1}}}}}}}}});
            }
            // Its pong comes once it read them all.
            QSignalSpy pong(terminal.last(), &QWebSocket::pong);
            terminal.last()->ping();
            QVERIFY(pong.wait(kEventPatienceMs));
        }
        const auto oks = [&] {
            qsizetype found = 0;
            for (const QJsonObject &answer : terminal.received)
                found += answer.value("type") == QJsonValue("response") && answer.value("status") == QJsonValue("ok");
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(oks(), qsizetype(Syncs), kEventPatienceMs);
        QCOMPARE(handheld.db.scalar("SELECT COUNT(*) FROM `order`").toInt(), Syncs);
        const int bound = QThreadPool::globalInstance()->maxThreadCount() + 8;
        const int gained = threads.gained();
        QVERIFY2(gained <= bound, qPrintable(QStringLiteral("%1 threads more, at most %2").arg(gained).arg(bound)));
    }

    // Nothing is awaited that did not leave, or whose link went: the rows
    // wait for the next backlog.
    void unsentAndCutBatchesAreNotAwaited()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        handheld.client.publish({handheldRow("r1", "order")});
        handheld.client.debouncePublish();
        QVERIFY(handheld.client.awaitedRequestIds().isEmpty());

        QVERIFY(handheld.connect());
        handheld.client.publish({handheldRow("r2", "order")});
        QTRY_COMPARE(handheld.client.awaitedRequestIds().size(), 1);
        terminal.last()->close();
        QTRY_VERIFY(!handheld.client.isConnect());
        QVERIFY(handheld.client.awaitedRequestIds().isEmpty());
        // And it comes back by itself.
        QTRY_VERIFY(handheld.client.isConnect());
    }

    // The answer to the client's initDB loads the tables, ends the first
    // synchronisation and sends the journal's backlog, even an empty one.
    void theInitialLoadIsAppliedThenTheBacklogSent_data()
    {
        QTest::addColumn<bool>("withBacklog");
        QTest::newRow("an unsent row goes") << true;
        QTest::newRow("an empty backlog still goes") << false;
    }

    void theInitialLoadIsAppliedThenTheBacklogSent()
    {
        QFETCH(bool, withBacklog);
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        if (withBacklog)
            handheld.env.syncModel->insert({handheldRow("old", "order")}).waitForFinished();
        QSignalSpy first(&handheld.client, &ISyncDBService::firstSyncFinished);
        QSignalSpy tables(&handheld.client, &ISyncDBService::tableSynced);
        QVERIFY(handheld.connect());
        handheld.client.requestInitDb();
        QTRY_COMPARE(terminal.requests("initDB").size(), 1);
        const QJsonObject request = terminal.requests("initDB").first();
        const QJsonObject hall{{"id", 4}, {"name", "Терраса"}};
        terminal.send(terminal.answer(request, true, {{"hall", QJsonArray{hall}}}));
        QTRY_COMPARE(first.count(), 1);
        QCOMPARE(tables.count(), 1);
        QCOMPARE(handheld.db.scalar("SELECT name FROM hall WHERE id = 4").toString(),
                 QStringLiteral("Терраса"));
        QTRY_COMPARE(terminal.requests("sync").size(), 1);
        const QJsonObject data =
            terminal.requests("sync").first().value("payload").toObject().value("data").toObject();
        if (withBacklog)
            QCOMPARE(data.value("order").toArray().size(), 1);
        else
            QVERIFY(data.isEmpty());
    }

    // A gzip binary message is read like the same text; one that would
    // inflate beyond the limit is dropped with a line.
    void binaryMessagesAreInflated()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QSignalSpy results(&handheld.client, &ILocalSyncDbService::flowResult);
        QVERIFY(handheld.connect());
        const QString id = handheld.client.requestRunFlow("create_order", {{"table", 3}});
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(terminal.requests("runFlow").size(), 1);
        const QJsonObject request = terminal.requests("runFlow").first();
        QCOMPARE(request.value("request_id").toString(), id);
        QCOMPARE(request.value("flow_name").toString(), QStringLiteral("create_order"));
        QCOMPARE(request.value("args").toObject().value("table").toInt(), 3);

        const QJsonObject answer = terminal.answer(request, true);
        terminal.last()->sendBinaryMessage(gzipCompress(clientCompact(answer).toUtf8(), -1));
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(results.first().at(0).toJsonObject().value("request_id").toString(), id);

        LogCapture log;
        QByteArray huge = clientCompact(answer).toUtf8();
        huge.append(QByteArray(WebSocketClient::MaxInflatedBytes, ' '));
        terminal.last()->sendBinaryMessage(gzipCompress(huge, 9));
        terminal.last()->sendBinaryMessage(QByteArray("not gzip"));
        QTRY_COMPARE(log.messages("[SYNCDB] op=receive status=error reason=too-large").size(), 1);
        QTest::qWait(100);
        QCOMPARE(results.count(), 1);
    }

    // A flow the terminal asks for is relayed with its promise, and the
    // promise's result goes back as the answer.
    void aFlowFromTheTerminalIsRelayed()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QSignalSpy flows(&handheld.client, &ILocalSyncDbService::runFlow);
        QVERIFY(handheld.connect());
        terminal.send({{"type", "request"},
                       {"cmd", "runFlow"},
                       {"from", "qu-terminal"},
                       {"request_id", "t-1"},
                       {"flow_name", "print_check"},
                       {"args", QJsonObject{}}});
        QTRY_COMPARE(flows.count(), 1);
        QCOMPARE(flows.first().at(0).toString(), QStringLiteral("print_check"));
        auto promise = flows.first().at(2).value<QSharedPointer<QPromise<FlowResult>>>();
        promise->start();
        promise->addResult(FlowResult({QJSValue(false)}));
        promise->finish();
        QTRY_COMPARE(terminal.requests("runFlow").size(), 1);
        QCOMPARE(terminal.requests("runFlow").first().value("status").toString(), QStringLiteral("ok"));
    }

    // Stopping a connected client closes quietly: no line, no signal, no
    // new attempt.
    void stopIsQuiet()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        QVERIFY(handheld.connect());
        handheld.client.publish({handheldRow("r1", "order")});
        QTRY_COMPARE(handheld.client.awaitedRequestIds().size(), 1);
        QSignalSpy connected(&handheld.client, &ILocalSyncDbService::connectedChanged);
        LogCapture log;
        handheld.client.stop();
        QTRY_VERIFY(terminal.last()->state() == QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(!handheld.client.isConnect());
        QTRY_VERIFY(handheld.client.awaitedRequestIds().isEmpty());
        QTest::qWait(400); // several reconnect intervals
        QCOMPARE(connected.count(), 0);
        QVERIFY(log.messages("[SYNCDB]").isEmpty());
        QCOMPARE(terminal.connections, 1);

        // A later run connects again, and a drop after it is reported.
        QVERIFY(handheld.connect());
        QTRY_COMPARE(terminal.connections, 2);
        terminal.last()->close();
        QTRY_COMPARE(connected.count(), 2);
    }

    // A stop while not connected must not swallow the next real drop.
    void aStopWhileDisconnectedIsForgottenByRun()
    {
        StandInTerminal terminal;
        Handheld handheld("127.0.0.1", terminal.server.serverPort());
        handheld.client.stop();
        QVERIFY(handheld.connect());
        QSignalSpy connected(&handheld.client, &ILocalSyncDbService::connectedChanged);
        terminal.last()->close();
        QTRY_COMPARE(connected.count(), 1);
        QTRY_VERIFY(handheld.client.isConnect());
    }
};

VX4_REGISTER_TEST(TestWebSocketClient)
#include "tst_websocketclient.moc"
