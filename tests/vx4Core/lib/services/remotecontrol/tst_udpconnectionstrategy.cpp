#include "patience.h"
#include "remoterelay.h"
#include "testrunner.h"

#include "services/remotecontrol/udpconnectionstrategy.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

namespace {
constexpr int kRelayFrameChunks = 50; // 50 full chunks: at least 50 ms in pauses

void relaySettle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
}

class TestUdpConnectionStrategy : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<RemoteRelay> m_relay;
    std::unique_ptr<UdpConnectionStrategy> m_channel;

    void openChannel(const QString &code = QStringLiteral("ROOM1"))
    {
        m_channel->setup(QStringLiteral("http://127.0.0.1:3000"), m_relay->port(),
                         QStringLiteral("secret"), QString(), code);
        QSignalSpy connected(m_channel.get(), &IConnectionStrategy::connected);
        m_channel->connect();
        QCOMPARE(connected.count(), 1);
        QVERIFY(m_channel->isConnected());
        QVERIFY(m_relay->waitForDatagrams(1));
    }

    // imageSent comes from the send job's thread: counted here, on the
    // test's thread, as the pacer receives it.
    int m_sent = 0;

    void countSent()
    {
        m_sent = 0;
        connect(m_channel.get(), &IConnectionStrategy::imageSent, this, [this] { ++m_sent; });
    }

    void sendAndWait(const QByteArray &frame)
    {
        const int before = m_sent;
        m_channel->sendImage(frame);
        QTRY_COMPARE_WITH_TIMEOUT(m_sent, before + 1, kEventPatienceMs);
    }

private Q_SLOTS:
    void init()
    {
        m_relay = std::make_unique<RemoteRelay>();
        m_channel = std::make_unique<UdpConnectionStrategy>();
        countSent();
    }

    void cleanup()
    {
        m_channel.reset();
        m_relay.reset();
    }

    void registersAndFinishesWithTheRoomCode()
    {
        openChannel();
        QCOMPARE(m_relay->datagrams().first(), QByteArray("SREG\nROOM1\n"));
        m_channel->cleanup();
        QVERIFY(!m_channel->isConnected());
        QVERIFY(m_relay->waitForDatagrams(2));
        QCOMPARE(m_relay->datagrams().last(), QByteArray("SFINISH\nROOM1\n"));
    }

    void emptyCodeRegistersWithoutFinish()
    {
        openChannel(QString());
        QCOMPARE(m_relay->datagrams().first(), QByteArray("SREG\n\n"));
        m_channel->cleanup();
        relaySettle(100);
        QCOMPARE(m_relay->datagrams().size(), 1);
    }

    void framesAreCutIntoChunks_data()
    {
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<QList<int>>("datagramSizes");
        QTest::newRow("1200 bytes fill one datagram") << 1200 << QList<int>{1216};
        QTest::newRow("1201 bytes need a second one") << 1201 << QList<int>{1216, 17};
        QTest::newRow("an empty frame is a header alone") << 0 << QList<int>{16};
    }

    void framesAreCutIntoChunks()
    {
        QFETCH(int, frameSize);
        QFETCH(QList<int>, datagramSizes);
        openChannel();
        m_relay->clear();
        QByteArray frame(frameSize, '\0');
        for (int i = 0; i < frameSize; ++i)
            frame[i] = char(i % 251);
        const quint32 before = quint32(QDateTime::currentSecsSinceEpoch());
        sendAndWait(frame);
        QVERIFY(m_relay->waitForDatagrams(datagramSizes.size()));
        const QList<QByteArray> images = m_relay->images();
        QCOMPARE(images.size(), datagramSizes.size());
        QByteArray joined;
        for (int i = 0; i < images.size(); ++i) {
            QCOMPARE(int(images[i].size()), datagramSizes[i]);
            QCOMPARE(RemoteRelay::frameNumber(images[i]), 1u);
            QCOMPARE(int(RemoteRelay::chunkIndex(images[i])), i);
            QCOMPARE(int(RemoteRelay::chunkCount(images[i])), images.size());
            QCOMPARE(RemoteRelay::frameTime(images[i]), RemoteRelay::frameTime(images[0]));
            joined += images[i].mid(16);
        }
        QVERIFY(RemoteRelay::frameTime(images[0]) >= before);
        QCOMPARE(joined, frame);
    }

    void frameNumbersContinueAcrossReconnection()
    {
        openChannel();
        sendAndWait("first");
        m_channel->cleanup();
        m_channel->connect();
        QVERIFY(m_channel->isConnected());
        sendAndWait("second");
        QVERIFY(m_relay->waitForDatagrams(5)); // SREG, IMG0, SFINISH, SREG, IMG0
        const QList<QByteArray> images = m_relay->images();
        QCOMPARE(images.size(), 2);
        QCOMPARE(RemoteRelay::frameNumber(images[0]), 1u);
        QCOMPARE(RemoteRelay::frameNumber(images[1]), 2u);
    }

    void frameOfferedDuringASendIsDropped()
    {
        openChannel();
        m_channel->sendImage(QByteArray(1200 * kRelayFrameChunks, 'a'));
        m_channel->sendImage(QByteArray(10, 'b'));
        QTRY_COMPARE_WITH_TIMEOUT(m_sent, 1, kEventPatienceMs);
        relaySettle(100);
        QCOMPARE(m_sent, 1);
        QVERIFY(m_relay->waitForDatagrams(1 + kRelayFrameChunks));
        const QList<QByteArray> images = m_relay->images();
        QCOMPARE(images.size(), kRelayFrameChunks);
        for (const QByteArray &image : images)
            QCOMPARE(RemoteRelay::frameNumber(image), 1u);
        sendAndWait("next");
        QVERIFY(m_relay->waitForDatagrams(2 + kRelayFrameChunks));
        QCOMPARE(RemoteRelay::frameNumber(m_relay->images().last()), 2u);
    }

    void playFromTheRelayCountsEveryTime()
    {
        openChannel();
        QSignalSpy receivers(m_channel.get(), &IConnectionStrategy::firstReceiverConnected);
        m_relay->play();
        QVERIFY(receivers.wait(kEventPatienceMs));
        m_relay->play();
        QTRY_COMPARE(receivers.count(), 2);

        // Another sender on the same host is not the relay.
        QUdpSocket stranger;
        stranger.bind(QHostAddress::LocalHost, 0);
        stranger.writeDatagram("PLAY\n", QHostAddress::LocalHost, m_relay->senderPort());
        m_relay->play();
        QTRY_COMPARE(receivers.count(), 3);
        relaySettle(100);
        QCOMPARE(receivers.count(), 3);
    }

    // The GUI thread reads answers without waiting for a send in progress
    // (the call returns before the send has ended); what it left unread is
    // read once the send is done.
    void answersDuringASendDoNotStallTheCaller()
    {
        openChannel();
        QSignalSpy receivers(m_channel.get(), &IConnectionStrategy::firstReceiverConnected);
        std::atomic<bool> sendEnded{false};
        connect(m_channel.get(), &IConnectionStrategy::imageSent, m_channel.get(), [&] { sendEnded = true; },
                Qt::DirectConnection);
        m_channel->sendImage(QByteArray(1200 * kRelayFrameChunks * 4, 'd')); // paced: >= 200 ms
        m_relay->play();
        QTest::qWait(20); // the answer is in the channel's socket
        QVERIFY(!sendEnded);
        m_channel->onRegistrationResponse();
        QVERIFY2(!sendEnded, "the answer was read only after the send had ended");
        QTRY_COMPARE_WITH_TIMEOUT(m_sent, 1, kEventPatienceMs);
        QTRY_COMPARE(receivers.count(), 1);
    }

    // The relay's address may be a host name; one that cannot be resolved
    // is an error, not a connection.
    void aHostNameIsResolvedBeforeRegistering_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("registers");
        QTest::newRow("localhost") << QStringLiteral("http://localhost:3000") << true;
        QTest::newRow("no host") << QStringLiteral("http://:3000") << false;
    }
    void aHostNameIsResolvedBeforeRegistering()
    {
        QFETCH(QString, server);
        QFETCH(bool, registers);
        m_channel->setup(server, m_relay->port(), QStringLiteral("secret"), QString(), "ROOM9");
        QSignalSpy connected(m_channel.get(), &IConnectionStrategy::connected);
        QSignalSpy failed(m_channel.get(), &IConnectionStrategy::errorOccurred);
        m_channel->connect();
        if (registers) {
            QVERIFY(connected.wait(kEventPatienceMs));
            QVERIFY(m_relay->waitForDatagrams(1));
            QCOMPARE(m_relay->datagrams().first(), QByteArray("SREG\nROOM9\n"));
            QVERIFY(failed.isEmpty());
        } else {
            QTRY_COMPARE(failed.count(), 1);
            QVERIFY(!failed.first().first().toString().isEmpty());
            relaySettle(50);
            QVERIFY(connected.isEmpty());
            QVERIFY(!m_channel->isConnected());
            QVERIFY(m_relay->datagrams().isEmpty());
        }
    }

    void channelDestroyedDuringASendWaitsForIt()
    {
        openChannel();
        m_channel->sendImage(QByteArray(1200 * kRelayFrameChunks, 'c'));
        m_channel.reset();
        QVERIFY(m_relay->waitForDatagrams(1 + kRelayFrameChunks));
        QCOMPARE(m_relay->images().size(), kRelayFrameChunks);
    }
};

VX4_REGISTER_TEST(TestUdpConnectionStrategy)
#include "tst_udpconnectionstrategy.moc"
