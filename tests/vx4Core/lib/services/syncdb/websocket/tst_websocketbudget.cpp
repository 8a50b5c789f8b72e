#include "rawwebsocket.h"
#include "services/syncdb/websocket/websocketbudget.h"
#include "testrunner.h"

#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <memory>

// A connection the budget holds paused reads nothing from the network, as
// Qt 6.4 really behaves under it: its WebSocket outlives Qt's own wait for
// an incomplete frame, and a frame far larger than what was read before the
// pause arrives whole once the connection goes on.
class TestWebSocketBudget : public QObject
{
    Q_OBJECT
private slots:
    void aHeldBackConnectionReadsNothingUntilReleased()
    {
        constexpr qsizetype MiB = 1024 * 1024;
        WebSocketBudget budget(256 * MiB, 68 * MiB);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QWebSocketServer server(QStringLiteral("budget"), QWebSocketServer::NonSecureMode);
        QTcpSocket *transport = nullptr;
        std::unique_ptr<QWebSocket> socket;
        QStringList messages;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            transport = listener.nextPendingConnection();
            budget.watch(transport);
            server.handleConnection(transport);
        });
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            socket.reset(server.nextPendingConnection());
            budget.watch(transport, socket.get());
            connect(socket.get(), &QWebSocket::textMessageReceived, this,
                    [&](const QString &message) { messages.append(message); });
        });
        RawWebSocket client;
        QVERIFY(client.open(listener.serverPort()));
        QTRY_VERIFY(socket);

        // Held back at a frame's first bytes, and in the middle of one.
        budget.holdBack(socket.get(), true);
        QVERIFY(budget.isPaused(socket.get()));
        client.sendFrame(RawWebSocket::Text, true, QByteArray(32 * MiB, 'a'));
        QTest::qWait(6000);
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QVERIFY(messages.isEmpty());
        QVERIFY2(transport->bytesAvailable() <= 1, qPrintable(QString::number(transport->bytesAvailable())));
        QVERIFY(budget.held() <= 1);

        budget.holdBack(socket.get(), false);
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().size(), 32 * MiB);
        // The frame's first half, then the rest once held back: a whole
        // frame could be taken in between two looks.
        const QByteArray second(24 * MiB, 'b');
        client.socket.write(RawWebSocket::header(RawWebSocket::Text, true, quint64(second.size()))
                            + second.left(12 * MiB));
        QTRY_VERIFY(transport->bytesAvailable() >= 12 * MiB);
        budget.holdBack(socket.get(), true);
        client.socket.write(second.mid(12 * MiB));
        const qint64 read = transport->bytesAvailable();
        QTest::qWait(6000);
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(messages.size(), 1);
        QVERIFY(transport->bytesAvailable() <= read);
        budget.holdBack(socket.get(), false);
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.last().size(), second.size());
        QTRY_COMPARE(budget.held(), quint64(0));
    }
};

VX4_REGISTER_TEST(TestWebSocketBudget)
#include "tst_websocketbudget.moc"
