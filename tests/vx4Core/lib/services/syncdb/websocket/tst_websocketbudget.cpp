#include "rawwebsocket.h"
#include "services/syncdb/websocket/websocketbudget.h"
#include "testrunner.h"

#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <memory>

namespace {
constexpr qsizetype MiB = 1024 * 1024;

// One connection to a WebSocket server, watched by a budget as the peer
// server watches its own, and a raw client on it.
struct BudgetLink
{
    explicit BudgetLink(quint64 limit) : budget(limit, 68 * MiB)
    {
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
            transport = listener.nextPendingConnection();
            budget.watch(transport);
            server.handleConnection(transport);
        });
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            socket.reset(server.nextPendingConnection());
            budget.watch(transport, socket.get());
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
                             [this](const QString &message) { messages.append(message); });
        });
        QVERIFY(client.open(listener.serverPort()));
        QTRY_VERIFY(socket);
    }

    WebSocketBudget budget;
    QTcpServer listener;
    QWebSocketServer server{QStringLiteral("budget"), QWebSocketServer::NonSecureMode};
    QTcpSocket *transport = nullptr;
    std::unique_ptr<QWebSocket> socket;
    QStringList messages;
    RawWebSocket client;
};
}

// A connection the budget holds paused reads nothing from the network, as
// Qt 6.4 really behaves under it: its WebSocket outlives Qt's own wait for
// an incomplete frame, and a frame far larger than what was read before the
// pause arrives whole once the connection goes on. Over the budget, only the
// oldest message reads on, and none while others wait to be read.
class TestWebSocketBudget : public QObject
{
    Q_OBJECT
private slots:
    void aHeldBackConnectionReadsNothingUntilReleased()
    {
        BudgetLink link(256 * MiB);
        if (QTest::currentTestFailed())
            return;
        // Held back at a frame's first bytes, and in the middle of one.
        link.budget.holdBack(link.socket.get(), true);
        QVERIFY(link.budget.isPaused(link.socket.get()));
        link.client.sendFrame(RawWebSocket::Text, true, QByteArray(32 * MiB, 'a'));
        QTest::qWait(6000);
        QCOMPARE(link.socket->state(), QAbstractSocket::ConnectedState);
        QVERIFY(link.messages.isEmpty());
        QVERIFY2(link.transport->bytesAvailable() <= 1, qPrintable(QString::number(link.transport->bytesAvailable())));
        QVERIFY(link.budget.held() <= 1);

        link.budget.holdBack(link.socket.get(), false);
        QTRY_COMPARE(link.messages.size(), 1);
        QCOMPARE(link.messages.first().size(), 32 * MiB);
        // The frame's first part only, so that its bytes wait for the rest
        // however fast they come.
        const QByteArray second(24 * MiB, 'b');
        link.client.socket.write(RawWebSocket::header(RawWebSocket::Text, true, quint64(second.size()))
                                 + second.left(8 * MiB));
        QTRY_VERIFY(link.transport->bytesAvailable() > 0);
        link.budget.holdBack(link.socket.get(), true);
        const qint64 read = link.transport->bytesAvailable();
        link.client.socket.write(second.mid(8 * MiB));
        QTest::qWait(6000);
        QCOMPARE(link.socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(link.messages.size(), 1);
        QVERIFY(link.transport->bytesAvailable() <= read);
        link.budget.holdBack(link.socket.get(), false);
        QTRY_COMPARE(link.messages.size(), 2);
        QCOMPARE(link.messages.last().size(), second.size());
        QTRY_COMPARE(link.budget.held(), quint64(0));
    }

    // Over the budget, the oldest message in progress reads on, so that it
    // ends and leaves the sum; not while messages that arrived whole wait
    // to be read elsewhere: those leave the sum by themselves, and one
    // completing meanwhile would add its memory to theirs.
    void nothingReadsOverTheBudgetWhileMessagesWaitToBeRead()
    {
        BudgetLink link(4 * MiB);
        if (QTest::currentTestFailed())
            return;
        link.client.sendFrame(RawWebSocket::Text, true, QByteArray(16 * MiB, 'a'));
        QTRY_COMPARE(link.messages.size(), 1);

        link.budget.setWaiting(8 * MiB);
        link.client.sendFrame(RawWebSocket::Text, true, QByteArray(16 * MiB, 'b'));
        QTRY_VERIFY(link.budget.isPaused(link.socket.get()));
        QTest::qWait(300);
        QVERIFY(link.budget.isPaused(link.socket.get()));
        QCOMPARE(link.messages.size(), 1);
        link.budget.setWaiting(0);
        QTRY_COMPARE(link.messages.size(), 2);
        QCOMPARE(link.messages.last().size(), 16 * MiB);
    }
};

VX4_REGISTER_TEST(TestWebSocketBudget)
#include "tst_websocketbudget.moc"
