#include "logcapture.h"
#include "mosquittobroker.h"
#include "mqttmemorytests.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "testrunner.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <malloc.h>
#include <memory>

using State = MqttClient::ClientState;
using StateList = QList<MqttClient::ClientState>;

namespace {
// Patience for an event that comes: a minute and a half, for a machine busy
// on every core; a wait ends as soon as its event is there. (A QTRY_ macro
// that fails waits twice as long again to say how long it would have
// needed: this keeps that within QtTest's five minutes per function.)
constexpr int WaitMs = 90000;
// Longer than libmosquitto's own reconnect delay (1 s), so a client that
// retried by itself would be caught.
constexpr int NoRetryWindowMs = 1500;
// How long a busy thread waits for what it waits for (the client to hold,
// the publisher to be done) before it stops waiting; the checks after it
// say what went wrong.
constexpr int GiveUpMs = 200000;

void useBroker(MqttClient &client, const MosquittoBroker &broker)
{
    client.setHostname(broker.host());
    client.setPort(broker.port());
    client.setUsername(broker.user());
    client.setPassword(broker.password());
}

bool reaches(const MqttClient &client, State state)
{
    return QTest::qWaitFor([&] { return client.state() == state; }, WaitMs);
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

// Every state change of one client, with the thread it arrived on.
struct StateLog {
    StateList states;
    QList<QThread *> threads;
    StateList seenByGetter;

    explicit StateLog(MqttClient &client)
    {
        QObject::connect(&client, &MqttClient::stateChanged, &client, [this, &client](State state) {
            states << state;
            threads << QThread::currentThread();
            seenByGetter << client.state();
        });
    }
};

// Keeps this thread busy, handling no event, until `done` (or GiveUpMs);
// says whether `done` came.
bool busyUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer giveUp(GiveUpMs);
    while (!done()) {
        if (giveUp.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Sends `messages` of `bytes` each at QoS 1 to point 7, the first byte of
// each telling them apart.
void sendBig(MqttRawPublisher &raw, int messages, int bytes)
{
    raw.start(messages, [bytes](int i) -> MqttRawPublisher::Message {
        return {QStringLiteral("demo.ru/point/7"), QByteArray(bytes, char('a' + i)), 1};
    });
}

// Resident memory now, in MiB, and its peak counted from here. Big blocks
// come straight from the system and go back, so resident memory shows what
// is held.
double residentFromHere()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const double idle = residentMiB();
    return resetResidentPeak() ? idle : -1;
}

// Subscribes and waits until the broker has the subscription: the client's
// own probe on the filter comes back only after that.
bool subscribeAndWait(MqttClient &client, const QString &filter, const QString &probeTopic)
{
    QSignalSpy spy(&client, &MqttClient::messageReceived);
    if (!client.subscribe(filter, 1) || client.publish(probeTopic, "probe", 1) < 0)
        return false;
    return QTest::qWaitFor([&] {
        for (const auto &args : spy) {
            if (args.at(0).toString() == probeTopic)
                return true;
        }
        return false;
    }, WaitMs);
}

// Both connected; the receiver subscribed to point 7's topics.
bool connectReceiverAndSender(MqttClient &receiver, MqttClient &sender, const MosquittoBroker &broker)
{
    useBroker(receiver, broker);
    useBroker(sender, broker);
    receiver.connectToHost();
    sender.connectToHost();
    return reaches(receiver, MqttClient::Connected) && reaches(sender, MqttClient::Connected)
        && subscribeAndWait(receiver, QStringLiteral("demo.ru/point/7/#"), QStringLiteral("demo.ru/point/7/probe"));
}
}

class TestMqttClient : public QObject
{
    Q_OBJECT
private slots:
    // Every case gets a broker of its own, so no case sees another's clients.
    void init()
    {
        m_broker = std::make_unique<MosquittoBroker>();
        QVERIFY2(m_broker->start(), qPrintable(m_broker->error()));
    }
    void cleanup() { m_broker.reset(); }

    void connectsAndDisconnectsInOrderOnItsThread()
    {
        MosquittoBroker &broker = *m_broker;
        LogCapture capture;
        MqttClient client;
        useBroker(client, broker);
        StateLog log(client);
        bool subscribedOnConnect = false; // what an owner does as soon as it is connected
        connect(&client, &MqttClient::stateChanged, this, [&](State state) {
            if (state == MqttClient::Connected)
                subscribedOnConnect = client.subscribe(QStringLiteral("vx4/#"), 1);
        });

        client.connectToHost();
        QCOMPARE(log.states, StateList{MqttClient::Connecting});
        QVERIFY2(reaches(client, MqttClient::Connected), qPrintable(broker.log()));
        QVERIFY(subscribedOnConnect);
        client.connectToHost(); // ignored while connected
        client.disconnectFromHost();
        client.disconnectFromHost(); // ignored while disconnected

        const StateList expected{MqttClient::Connecting, MqttClient::Connected, MqttClient::Disconnected};
        QCOMPARE(log.states, expected);
        QCOMPARE(log.seenByGetter, expected);
        for (QThread *thread : log.threads)
            QCOMPARE(thread, QThread::currentThread());
        QSignalSpy late(&client, &MqttClient::stateChanged);
        QVERIFY(!late.wait(300));

        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 3);
        const QString where = QStringLiteral(" host=\"127.0.0.1\" port=%1").arg(broker.port());
        QCOMPARE(lines[0].message, "[MQTT] op=state state=MqttClient::Connecting" + where);
        QCOMPARE(lines[1].message, "[MQTT] op=state state=MqttClient::Connected" + where);
        QCOMPARE(lines[2].message, "[MQTT] op=state state=MqttClient::Disconnected" + where);
        for (const LogCapture::Line &line : lines) {
            QCOMPARE(line.level, 0);
            QVERIFY(!line.message.contains(broker.password()));
            QVERIFY(!line.message.contains(broker.user()));
        }
    }

    void refusedConnectionEndsDisconnected_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("brokerListens");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "vx4-test" << "Wrong-Pass-42" << true << "not authorised";
        QTest::newRow("unknown user") << "intruder" << "Wrong-Pass-42" << true << "not authorised";
        QTest::newRow("no credentials on a broker without anonymous access")
            << "" << "" << true << "not authorised";
        QTest::newRow("nothing listens on the port") << "vx4-test" << "Wrong-Pass-42" << false
                                                     << "Connection refused";
    }

    void refusedConnectionEndsDisconnected()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, brokerListens);
        QFETCH(QString, reason);
        MosquittoBroker &broker = *m_broker;
        LogCapture capture;
        MqttClient client;
        client.setHostname(broker.host());
        client.setPort(brokerListens ? broker.port() : closedLoopbackPort());
        client.setUsername(user);
        client.setPassword(password);
        StateLog log(client);

        client.connectToHost();
        QTRY_COMPARE_WITH_TIMEOUT(log.states.size(), 2, WaitMs);
        QCOMPARE(log.states, (StateList{MqttClient::Connecting, MqttClient::Disconnected}));
        QCOMPARE(client.state(), MqttClient::Disconnected);

        const QStringList lines = capture.messages(QStringLiteral("[MQTT]"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].contains(" reason=\"") && lines[1].contains(reason), qPrintable(lines[1]));
        for (const QString &line : lines) {
            QVERIFY(!line.contains(password) || password.isEmpty());
            QVERIFY(!line.contains(user) || user.isEmpty());
        }
    }

    void refusedConnectionIsNotRetried()
    {
        MosquittoBroker &broker = *m_broker;
        MqttClient wrongPassword;
        useBroker(wrongPassword, broker);
        wrongPassword.setPassword(QStringLiteral("Wrong-Pass-42"));
        MqttClient noBroker;
        noBroker.setHostname(broker.host());
        noBroker.setPort(closedLoopbackPort());
        QSignalSpy wrongSpy(&wrongPassword, &MqttClient::stateChanged);
        QSignalSpy noBrokerSpy(&noBroker, &MqttClient::stateChanged);

        wrongPassword.connectToHost();
        noBroker.connectToHost();
        QTRY_COMPARE_WITH_TIMEOUT(wrongSpy.size(), 2, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(noBrokerSpy.size(), 2, WaitMs);
        const qsizetype attempts = broker.log().count(QStringLiteral("not authorised"));
        QCOMPARE(attempts, 1);

        QTest::qWait(NoRetryWindowMs);
        QCOMPARE(wrongSpy.size(), 2);
        QCOMPARE(noBrokerSpy.size(), 2);
        QCOMPARE(broker.log().count(QStringLiteral("not authorised")), attempts);
    }

    void publishAndSubscribeNeedConnection()
    {
        MosquittoBroker &broker = *m_broker;
        MqttClient client;
        useBroker(client, broker);

        QCOMPARE(client.publish(QStringLiteral("vx4/t"), "x", 1), -1);
        QVERIFY(!client.subscribe(QStringLiteral("vx4/#"), 1));
        client.connectToHost();
        QCOMPARE(client.publish(QStringLiteral("vx4/t"), "x", 1), -1); // still connecting
        QVERIFY(reaches(client, MqttClient::Connected));
        QVERIFY(client.publish(QStringLiteral("vx4/t"), "x", 1) > 0);
        QCOMPARE(client.publish(QStringLiteral("vx4/#"), "x", 1), -1); // not a topic name
        client.disconnectFromHost();
        QCOMPARE(client.publish(QStringLiteral("vx4/t"), "x", 1), -1);
        QVERIFY(!client.subscribe(QStringLiteral("vx4/#"), 1));
    }

    void messagesTravelBetweenTwoClients()
    {
        MqttClient receiver;
        MqttClient sender;
        receiver.setClientId(QStringLiteral("vx4-receiver"));
        sender.setClientId(QStringLiteral("vx4-sender"));
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));

        QList<QPair<QString, QByteArray>> received;
        QList<QThread *> threads;
        connect(&receiver, &MqttClient::messageReceived, this,
                [&](const QString &topic, const QByteArray &payload) {
                    received.append({topic, payload});
                    threads << QThread::currentThread();
                });
        QSignalSpy senderGot(&sender, &MqttClient::messageReceived);

        const QByteArray data = QStringLiteral(R"({"from":"qu-1","content":{"order":[{"name":"Заказ №5"}]}})").toUtf8()
            + QByteArray("\0tail", 5);
        const int outside = sender.publish(QStringLiteral("demo.ru/point/8"), "other point", 1);
        const int first = sender.publish(QStringLiteral("demo.ru/point/7"), data, 1);
        const int second = sender.publish(QStringLiteral("demo.ru/point/7/confirm"), QByteArray(), 1);
        QVERIFY(outside > 0 && first > 0 && second > 0);
        QVERIFY(first != outside && second != first);

        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, WaitMs);
        QCOMPARE(received[0].first, QStringLiteral("demo.ru/point/7"));
        QCOMPARE(received[0].second, data);
        QCOMPARE(received[1].first, QStringLiteral("demo.ru/point/7/confirm"));
        QVERIFY(received[1].second.isEmpty());
        QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
        QCOMPARE(senderGot.size(), 0); // not subscribed
    }

    // The library acknowledges a message to the broker before handing it
    // over: what the client has taken in when it lets go still comes out.
    void disconnectDeliversWhatCameBeforeIt()
    {
        MosquittoBroker broker;
        broker.logEveryPacket();
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        MqttClient receiver;
        MqttClient sender;
        receiver.setClientId(QStringLiteral("vx4-receiver"));
        QVERIFY(connectReceiverAndSender(receiver, sender, broker));
        int received = 0;
        connect(&receiver, &MqttClient::messageReceived, this, [&] { ++received; });
        const QString acknowledged = QStringLiteral("Received PUBACK from vx4-receiver ");
        const qsizetype before = broker.log().count(acknowledged);
        constexpr int Messages = 50;
        for (int i = 0; i < Messages; ++i)
            QVERIFY(sender.publish(QStringLiteral("demo.ru/point/7"), QByteArray::number(i), 1) > 0);
        // No event is handled meanwhile: once the broker has the receiver's
        // acknowledgement of each, they all wait in its queue.
        const bool allAcknowledged = busyUntil([&] { return broker.log().count(acknowledged) - before == Messages; });
        QVERIFY2(allAcknowledged, qPrintable(broker.log()));
        QCOMPARE(received, 0);
        receiver.disconnectFromHost();
        QCOMPARE(received, Messages);
        QCOMPARE(receiver.state(), MqttClient::Disconnected);
    }

    // The client's thread held busy while large messages at QoS 1 arrive:
    // the network thread stops reading once the queue reaches its bound,
    // the broker keeps the rest, and every message comes out, in order, once
    // the thread is free; none is dropped. Memory holds the bound and one
    // message more.
    void aBusyThreadHoldsTheReadingNotTheMessages()
    {
        constexpr int Messages = 10;
        constexpr int Bytes = 30 * 1024 * 1024;
        constexpr double MiB = 1024 * 1024;
        MqttClient receiver;
        MqttClient sender;
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));
        QByteArray taken; // the first byte of each, in the order taken
        connect(&receiver, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &payload) {
            if (payload.size() == Bytes)
                taken += payload.at(0);
        });
        LogCapture capture;
        const double idle = residentFromHere();
        QVERIFY(idle > 0);
        MqttRawPublisher raw(*m_broker);
        sendBig(raw, Messages, Bytes);
        // No event is handled until the client holds what it read; what
        // comes after waits at the broker. (Waiting for the publisher too
        // would stall the thread longer than a hold lasts when the machine
        // is slow to pass the messages on.)
        const bool held = busyUntil([&] { return receiver.readingHeld(); });
        (void)QTest::qWaitFor([&] { return taken.size() == Messages && raw.done(); }, WaitMs);
        const double peak = peakResidentMiB();
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        const double bound = idle + MqttClient::MaxQueuedBytes / MiB + 4 * (Bytes / MiB) + 32;
        qInfo() << "resident MiB idle" << idle << "peak" << peak << "bound" << bound << "held" << held
                << "taken" << taken << dropped;
        QVERIFY(raw.ok());
        QCOMPARE(taken, QByteArray("abcdefghij"));
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join('\n')));
        QVERIFY(held);
        QVERIFY(!receiver.readingHeld());
        QCOMPARE(receiver.state(), MqttClient::Connected);
        // Waiting: the bound and the message that crossed it. On their way:
        // one in the sender, and in the receiving client the library's and
        // the copy handed over.
        QVERIFY2(peak <= bound, qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(peak).arg(bound)));
    }

    // A network thread that holds off reading lets go as soon as its client
    // goes, not when the hold would end (half the keep-alive: 30 s).
    void aHeldClientLetsGoAtOnce()
    {
        auto receiver = std::make_unique<MqttClient>();
        receiver->setClientId(QStringLiteral("vx4-held"));
        MqttClient sender;
        QVERIFY(connectReceiverAndSender(*receiver, sender, *m_broker));
        constexpr int Bytes = 30 * 1024 * 1024;
        MqttRawPublisher raw(*m_broker);
        sendBig(raw, 4, Bytes);
        QVERIFY(busyUntil([&] { return receiver->readingHeld(); }));

        receiver.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_broker->log().contains(QStringLiteral("Client vx4-held ")), WaitMs);
        QVERIFY(QTest::qWaitFor([&] { return raw.done(); }, WaitMs));
        QVERIFY(raw.ok());
    }

    // A thread busy for longer than half the keep-alive: one line says so,
    // and reading stays held (nothing read is dropped, the queue does not
    // grow); once the thread is free, every message is taken in order, the
    // connection never ended.
    void aStalledThreadIsToldOfAndLosesNothing()
    {
        // Whole seconds of margin: the socket goes unread from the hold
        // until the line (10 s) and a little more, against the library's
        // end of an unread connection at about twice the keep-alive (40 s).
        constexpr int KeepAliveSeconds = 20;
        constexpr int Messages = 5;
        constexpr int Bytes = 30 * 1024 * 1024;
        constexpr double MiB = 1024 * 1024;
        MqttClient receiver;
        MqttClient sender;
        receiver.setKeepAliveSeconds(KeepAliveSeconds);
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));
        QSignalSpy states(&receiver, &MqttClient::stateChanged);
        QByteArray taken;
        bool after = false;
        connect(&receiver, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &payload) {
            if (payload.size() == Bytes)
                taken += payload.at(0);
            after = after || payload == "after";
        });
        LogCapture capture;
        const double idle = residentFromHere();
        QVERIFY(idle > 0);
        MqttRawPublisher raw(*m_broker);
        sendBig(raw, Messages, Bytes);
        const QString stalled = QStringLiteral("[MQTT] op=hold status=timeout");
        const bool told = busyUntil([&] { return !capture.messages(stalled).isEmpty(); });
        const bool stillHeld = receiver.readingHeld();
        QVERIFY(QTest::qWaitFor([&] { return raw.done(); }, WaitMs));
        QVERIFY(raw.ok());
        // Sent after the big ones: once it is taken, they were read.
        QVERIFY(sender.publish(QStringLiteral("demo.ru/point/7"), "after", 1) > 0);
        (void)QTest::qWaitFor([&] { return after; }, WaitMs);
        const double peak = peakResidentMiB();
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        const double bound = idle + MqttClient::MaxQueuedBytes / MiB + 4 * (Bytes / MiB) + 32;
        qInfo() << "resident MiB idle" << idle << "peak" << peak << "bound" << bound << "taken" << taken
                << capture.messages(stalled) << dropped << "states" << states;
        QVERIFY(told);
        QVERIFY(stillHeld);
        QVERIFY(after);
        QCOMPARE(capture.messages(stalled).size(), 1);
        QVERIFY2(capture.messages(stalled).at(0).contains(QStringLiteral(" ms=%1 ").arg(KeepAliveSeconds * 500)),
                 qPrintable(capture.messages(stalled).at(0)));
        QCOMPARE(taken, QByteArray("abcde"));
        QCOMPARE(dropped, QStringList());
        QCOMPARE(states.size(), 0);
        QVERIFY2(peak <= bound, qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(peak).arg(bound)));
    }

    // A thread that takes the queued messages slowly: reading stays within
    // the byte bound however long the queue stays at it, every message is
    // taken once, in order, and none is dropped. When each take lets one
    // more in, the socket is read between takes. When the queue stays at its
    // bound through the slow takes (a big message crossed it), the socket
    // goes unread until they end: the library sends its ping a keep-alive
    // after the last read and ends the connection a keep-alive after that,
    // so the slow takes end 12 s before.
    void aSlowTakerKeepsTheHoldAndLosesNothing_data()
    {
        QTest::addColumn<int>("keepAliveSeconds");
        QTest::addColumn<int>("small");     // messages of 1 MiB first
        QTest::addColumn<int>("big");       // then messages of 30 MiB
        QTest::addColumn<int>("slowTakes"); // the first ones taken slowly
        QTest::addColumn<int>("takeMs");
        // Takes well inside the keep-alive, 24 s of them through it.
        QTest::newRow("1 MiB each, taken 2 s apart through a 20 s keep-alive")
            << 20 << 90 << 0 << 12 << 2000;
        // The socket stays unread through the slow takes (the big ones keep
        // the queue at its bound): the connection's end at two keep-alives
        // leaves as much again as the takes last, for a starved thread
        // taking 30 MiB messages after them.
        QTest::newRow("60 of 1 MiB then 16 of 30 MiB, taken 4 s apart for 48 s, 48 s keep-alive")
            << 48 << 60 << 16 << 12 << 4000;
    }
    void aSlowTakerKeepsTheHoldAndLosesNothing()
    {
        QFETCH(int, keepAliveSeconds);
        QFETCH(int, small);
        QFETCH(int, big);
        QFETCH(int, slowTakes);
        QFETCH(int, takeMs);
        constexpr int MiB = 1024 * 1024;
        const int messages = small + big;
        MqttClient receiver;
        MqttClient sender;
        receiver.setKeepAliveSeconds(keepAliveSeconds);
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));
        QSignalSpy states(&receiver, &MqttClient::stateChanged);
        LogCapture capture;
        const double idle = residentFromHere();
        QVERIFY(idle > 0);
        MqttRawPublisher raw(*m_broker);
        QList<int> taken; // the index of each, in the order taken
        bool held = false;
        qint64 mostQueued = 0; // what the client held for this thread, seen at each take
        connect(&receiver, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &payload) {
            mostQueued = std::max(mostQueued, receiver.queuedBytes());
            if (payload.isEmpty() || payload.at(0) != 'm')
                return;
            taken << payload.mid(1, 3).toInt();
            // The first one waits until the hold is on; the next ones come
            // slowly, then at once.
            if (taken.size() == 1)
                held = busyUntil([&] { return receiver.readingHeld(); });
            else if (taken.size() <= 1 + slowTakes)
                QThread::msleep(takeMs);
        });
        raw.start(messages, [small](int i) -> MqttRawPublisher::Message {
            QByteArray payload(i < small ? MiB : 30 * MiB, 'x');
            payload.replace(0, 4, 'm' + QByteArray::number(i).rightJustified(3, '0'));
            return {QStringLiteral("demo.ru/point/7"), payload, 1};
        });
        const QString dropped = QStringLiteral("[MQTT] op=receive status=dropped");
        // The slow takes are spent inside the wait.
        (void)QTest::qWaitFor([&] {
            return (taken.size() >= messages && raw.done()) || !capture.messages(dropped).isEmpty()
                || states.size() > 0;
        }, WaitMs + slowTakes * takeMs);
        const double peak = peakResidentMiB();
        QList<int> inOrder;
        for (int i = 0; i < messages; ++i)
            inOrder << i;
        // Held for this thread: the bound and the one message that crossed
        // it. (The resident figure moves with the allocator and the machine:
        // printed, not judged.)
        const qint64 largest = big > 0 ? 30 * MiB : MiB;
        qInfo() << "keep-alive s" << keepAliveSeconds << "held" << held << "taken" << taken.size()
                << "most queued MiB" << mostQueued / MiB << "resident MiB idle" << idle << "peak" << peak
                << capture.messages(dropped) << "states" << states;
        QVERIFY(raw.ok());
        QVERIFY(held);
        QCOMPARE(taken, inOrder);
        QCOMPARE(capture.messages(dropped), QStringList());
        QVERIFY2(mostQueued <= MqttClient::MaxQueuedBytes + largest,
                 qPrintable(QStringLiteral("%1 bytes queued, bound %2 and one message of %3")
                                .arg(mostQueued).arg(MqttClient::MaxQueuedBytes).arg(largest)));
        QCOMPARE(states.size(), 0);
    }

    void brokerStopEndsConnectionWithoutReconnect()
    {
        MosquittoBroker &broker = *m_broker;
        LogCapture capture;
        MqttClient client;
        useBroker(client, broker);
        StateLog log(client);
        client.connectToHost();
        QVERIFY(reaches(client, MqttClient::Connected));

        broker.stop();
        QVERIFY(reaches(client, MqttClient::Disconnected));
        QCOMPARE(log.states,
                 (StateList{MqttClient::Connecting, MqttClient::Connected, MqttClient::Disconnected}));
        QCOMPARE(client.publish(QStringLiteral("vx4/t"), "x", 1), -1);
        const QStringList lines = capture.messages(QStringLiteral("[MQTT]"));
        QVERIFY2(lines.last().contains(" reason=\""), qPrintable(lines.last()));

        QVERIFY2(broker.start(), qPrintable(broker.error()));
        const qsizetype sessions = broker.log().count(QStringLiteral("New client connected"));
        QTest::qWait(NoRetryWindowMs);
        QCOMPARE(log.states.size(), 3);
        QCOMPARE(client.state(), MqttClient::Disconnected);
        QCOMPARE(broker.log().count(QStringLiteral("New client connected")), sessions);

        // The broker is back on its port: reconnecting is the owner's call.
        client.connectToHost();
        QVERIFY2(reaches(client, MqttClient::Connected), qPrintable(broker.log()));
    }

    void disconnectWhileConnectingDropsTheLateAnswer()
    {
        MosquittoBroker &broker = *m_broker;
        MqttClient client;
        useBroker(client, broker);
        StateLog log(client);

        client.connectToHost();
        client.disconnectFromHost();
        QCOMPARE(log.states, (StateList{MqttClient::Connecting, MqttClient::Disconnected}));
        QTest::qWait(300); // the abandoned connection finishes in the background
        QCOMPARE(log.states.size(), 2);

        client.connectToHost();
        QVERIFY(reaches(client, MqttClient::Connected));
        QCOMPARE(log.states.size(), 4);
    }

    // A network thread that touched its client after deletion would crash
    // here (or under a sanitizer): the burst keeps callbacks coming while the
    // clients go.
    void destroyingALiveClientEndsItsConnection()
    {
        MosquittoBroker &broker = *m_broker;
        MqttClient sender;
        useBroker(sender, broker);
        sender.connectToHost();
        QVERIFY(reaches(sender, MqttClient::Connected));

        auto idle = std::make_unique<MqttClient>();
        auto receiving = std::make_unique<MqttClient>();
        auto connecting = std::make_unique<MqttClient>();
        useBroker(*idle, broker);
        useBroker(*receiving, broker);
        useBroker(*connecting, broker);
        idle->setClientId(QStringLiteral("vx4-idle"));
        receiving->setClientId(QStringLiteral("vx4-receiving"));
        idle->connectToHost();
        receiving->connectToHost();
        QVERIFY(reaches(*idle, MqttClient::Connected));
        QVERIFY(reaches(*receiving, MqttClient::Connected));
        QVERIFY(subscribeAndWait(*receiving, QStringLiteral("vx4/burst/#"), QStringLiteral("vx4/burst/probe")));

        connecting->connectToHost();
        for (int i = 0; i < 200; ++i)
            QVERIFY(sender.publish(QStringLiteral("vx4/burst/x"), QByteArray::number(i), 1) > 0);
        QTest::qWait(5); // part of the burst is on its way
        idle.reset();
        receiving.reset();
        connecting.reset();

        // The connections end in the background: the idle one with a proper
        // goodbye; the receiving one may be cut short, since unread data makes
        // the kernel reset a closed socket.
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains(QStringLiteral("Client vx4-idle disconnected.")), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains(QStringLiteral("Client vx4-receiving ")), WaitMs);
        QTest::qWait(200);
        QCOMPARE(sender.state(), MqttClient::Connected);
    }

    void portOutsideTheRangeMeansDefault_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("used");
        QTest::newRow("zero") << 0 << 1883;
        QTest::newRow("negative") << -1 << 1883;
        QTest::newRow("above 65535") << 65536 << 1883;
        QTest::newRow("lowest") << 1 << 1;
        QTest::newRow("highest") << 65535 << 65535;
    }

    void portOutsideTheRangeMeansDefault()
    {
        QFETCH(int, given);
        QFETCH(int, used);
        MqttClient client;
        client.setPort(given);
        QCOMPARE(int(client.port()), used);
    }

private:
    std::unique_ptr<MosquittoBroker> m_broker;
};

VX4_REGISTER_TEST(TestMqttClient)
#include "tst_mqttclient.moc"
