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

// The count in a line `... count=N ...`; -1 without one.
int countIn(const QString &line)
{
    return line.contains(QStringLiteral("count="))
        ? line.section(QStringLiteral("count="), 1).section(QLatin1Char(' '), 0, 0).toInt()
        : -1;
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

    // A thread busy for longer than a hold may last: the hold ends at half
    // the keep-alive, with one line, and the connection lives on; what then
    // finds the queue at its bound is dropped and counted, so memory stays
    // bounded still.
    void aHoldEndsBeforeTheKeepAliveRunsOut()
    {
        // Whole seconds of margin: on a loaded machine a 5 s keep-alive (the
        // library's least) ran out before the hold's 2.5 s did.
        constexpr int KeepAliveSeconds = 20;
        // Three of them start the hold; what comes after it ends is dropped.
        constexpr int Messages = 5;
        constexpr int Bytes = 30 * 1024 * 1024;
        constexpr double MiB = 1024 * 1024;
        MqttClient receiver;
        MqttClient sender;
        receiver.setKeepAliveSeconds(KeepAliveSeconds);
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));
        QSignalSpy states(&receiver, &MqttClient::stateChanged);
        int big = 0;
        bool after = false;
        connect(&receiver, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &payload) {
            big += payload.size() == Bytes ? 1 : 0;
            after = after || payload == "after";
        });
        LogCapture capture;
        const double idle = residentFromHere();
        QVERIFY(idle > 0);
        MqttRawPublisher raw(*m_broker);
        sendBig(raw, Messages, Bytes);
        const QString holdEnded = QStringLiteral("[MQTT] op=hold status=timeout");
        const bool ended = busyUntil([&] { return raw.done() && !capture.messages(holdEnded).isEmpty(); });
        QVERIFY(QTest::qWaitFor([&] { return raw.done(); }, WaitMs));
        QVERIFY(raw.ok());
        // Sent after the big ones: once it is taken, they were read.
        QVERIFY(sender.publish(QStringLiteral("demo.ru/point/7"), "after", 1) > 0);
        (void)QTest::qWaitFor([&] { return after; }, WaitMs);
        const double peak = peakResidentMiB();
        const QStringList dropped = capture.messages(QStringLiteral("[MQTT] op=receive status=dropped"));
        const double bound = idle + MqttClient::MaxQueuedBytes / MiB + 4 * (Bytes / MiB) + 32;
        qInfo() << "resident MiB idle" << idle << "peak" << peak << "bound" << bound << "taken" << big
                << capture.messages(holdEnded) << dropped << "states" << states;
        QVERIFY(ended);
        QVERIFY(after);
        QCOMPARE(capture.messages(holdEnded).size(), 1);
        QVERIFY2(capture.messages(holdEnded).at(0).contains(QStringLiteral(" ms=%1 ").arg(KeepAliveSeconds * 500)),
                 qPrintable(capture.messages(holdEnded).at(0)));
        QCOMPARE(states.size(), 0);
        QCOMPARE(receiver.state(), MqttClient::Connected);
        const int count = dropped.size() == 1 ? countIn(dropped.at(0)) : 0;
        QVERIFY2(dropped.size() <= 1 && dropped.join(QString()).contains(QStringLiteral("reason=queue-full")) == (count > 0),
                 qPrintable(dropped.join('\n')));
        QCOMPARE(big + count, Messages);
        QVERIFY2(peak <= bound, qPrintable(QStringLiteral("peak %1 MiB over %2 MiB").arg(peak).arg(bound)));
    }

    // A thread that takes the queued messages slowly, never stalling for a
    // whole hold (half the keep-alive), keeps the hold: however long the
    // queue stays at its bound, nothing is dropped and the connection
    // lives, also through a hold longer than twice the keep-alive, after
    // which the library would end a connection whose socket went unread.
    // The big message crosses the bound with room to spare, so the queue
    // stays at it through the slow takes.
    void aSlowTakerKeepsTheHoldAndLosesNothing_data()
    {
        QTest::addColumn<int>("keepAliveSeconds");
        QTest::addColumn<int>("slowTakes");
        QTest::addColumn<int>("takeMs"); // each slow take; the hold is keep-alive / 2
        QTest::newRow("takes 3 s apart through 18 s of a 10 s hold") << 20 << 6 << 3000;
        QTest::newRow("takes 2 s apart through 24 s, three keep-alives") << 8 << 12 << 2000;
    }
    void aSlowTakerKeepsTheHoldAndLosesNothing()
    {
        QFETCH(int, keepAliveSeconds);
        QFETCH(int, slowTakes);
        QFETCH(int, takeMs);
        constexpr int MiB = 1024 * 1024;
        constexpr int Before = 60; // of 1 MiB, then one of 30 MiB, then After of 1 MiB
        constexpr int After = 20;
        constexpr int Messages = Before + 1 + After;
        MqttClient receiver;
        MqttClient sender;
        receiver.setKeepAliveSeconds(keepAliveSeconds);
        QVERIFY(connectReceiverAndSender(receiver, sender, *m_broker));
        QSignalSpy states(&receiver, &MqttClient::stateChanged);
        LogCapture capture;
        MqttRawPublisher raw(*m_broker);
        QList<int> taken; // the index of each, in the order taken
        bool held = false;
        bool after = false;
        connect(&receiver, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &payload) {
            after = after || payload == "after";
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
        raw.start(Messages, [](int i) -> MqttRawPublisher::Message {
            const int bytes = i == Before ? 30 * MiB : MiB;
            QByteArray payload(bytes, 'x');
            payload.replace(0, 4, 'm' + QByteArray::number(i).rightJustified(3, '0'));
            return {QStringLiteral("demo.ru/point/7"), payload, 1};
        });
        const QString dropped = QStringLiteral("[MQTT] op=receive status=dropped");
        const QString holdEnded = QStringLiteral("[MQTT] op=hold status=timeout");
        // Done once all came in, or as soon as the hold ends or a message goes.
        // One more is sent once the slow takes are over: when it is taken,
        // everything the broker had for the receiver before it was read.
        bool afterSent = false;
        (void)QTest::qWaitFor([&] {
            if (!afterSent && raw.done() && taken.size() > 1 + slowTakes)
                afterSent = sender.publish(QStringLiteral("demo.ru/point/7"), "after", 1) > 0;
            return (taken.size() == Messages && after) || !capture.messages(holdEnded).isEmpty()
                || !capture.messages(dropped).isEmpty() || states.size() > 0;
        }, WaitMs);
        QList<int> inOrder;
        for (int i = 0; i < Messages; ++i)
            inOrder << i;
        qInfo() << "keep-alive s" << keepAliveSeconds << "held" << held << "taken" << taken.size()
                << capture.messages(holdEnded) << capture.messages(dropped) << "states" << states;
        QVERIFY(raw.ok());
        QVERIFY(held);
        QVERIFY(after);
        QCOMPARE(taken, inOrder);
        QCOMPARE(capture.messages(holdEnded), QStringList());
        QCOMPARE(capture.messages(dropped), QStringList());
        QCOMPARE(states.size(), 0);
        QCOMPARE(receiver.state(), MqttClient::Connected);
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
