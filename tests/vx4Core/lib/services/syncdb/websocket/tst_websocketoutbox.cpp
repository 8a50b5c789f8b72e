#include "logcapture.h"
#include "rawwebsocket.h"
#include "services/syncdb/websocket/websocketbudget.h"
#include "services/syncdb/websocket/websocketoutbox.h"
#include "services/syncdb/websocket/websockettextframe.h"
#include "services/syncdb/websocket/websockettextparts.h"
#include "testrunner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <memory>

namespace {
constexpr qsizetype OUTBOX_MIB = 1024 * 1024;

// A link opened the way a terminal opens one to another, to a real
// QWebSocketServer that keeps the messages it reads; its TCP socket is
// watched by `budget`.
struct OutboxLink
{
    OutboxLink(WebSocketBudget &budget)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            QWebSocket *accepted = server.nextPendingConnection();
            QObject::connect(accepted, &QWebSocket::textMessageReceived, accepted,
                             [this](const QString &message) { messages.append(message.toUtf8()); });
        });
        client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
        opened = QTest::qWaitFor([this] { return client->state() == QAbstractSocket::ConnectedState; }, kEventPatienceMs);
        if (auto *transport = client->findChild<QAbstractSocket *>())
            budget.watch(transport, client.get());
    }

    QWebSocketServer server{QStringLiteral("outbox"), QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocket> client = std::make_unique<QWebSocket>();
    bool opened = false;
    QList<QByteArray> messages;
};

// A budget, an outbox, an opened link and a second one (a sender whose
// messages the opened link carries on).
struct OutboxFixture
{
    // True once both links are open.
    bool open()
    {
        outbox.opened(link.client.get());
        return link.opened && sender.opened;
    }

    WebSocketBudget budget{256 * OUTBOX_MIB, 68 * OUTBOX_MIB};
    WebSocketOutbox outbox{&budget};
    OutboxLink link{budget};
    OutboxLink sender{budget};
};

// `bytes` of text, every byte value but those of the mask's worst case.
QByteArray outboxText(qsizetype bytes)
{
    QByteArray text(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i)
        text[i] = char(' ' + i % 90);
    return text;
}
}

// `text` in pieces cut at `cuts`: each a slice of a larger array that
// holds it among other bytes, as a passed-on payload lies in the message
// it came in.
WebSocketTextParts outboxPieces(const QByteArray &text, const QList<qsizetype> &cuts)
{
    const QByteArray owner = QByteArrayLiteral("head:") + text + QByteArrayLiteral(":tail");
    WebSocketTextParts parts;
    qsizetype from = 0;
    for (qsizetype cut : cuts + QList<qsizetype>{text.size()}) {
        parts.appendSlice(owner, 5 + from, cut - from);
        from = cut;
    }
    return parts;
}

// The payload of one unmasked final text frame at the start of `wire`;
// empty when `wire` is no such frame or not all of it.
QByteArray outboxUnmaskedFrame(const QByteArray &wire)
{
    if (wire.size() < 2 || quint8(wire.at(0)) != 0x81 || (quint8(wire.at(1)) & 0x80))
        return {};
    quint64 length = quint8(wire.at(1)) & 0x7f;
    qsizetype at = 2;
    const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (wire.size() < at + extra)
        return {};
    if (extra) {
        length = 0;
        for (int i = 0; i < extra; ++i)
            length = (length << 8) | quint8(wire.at(at + i));
        at += extra;
    }
    if (quint64(wire.size() - at) != length)
        return {};
    return wire.mid(at);
}

// Frames masked on a worker, as the side that opened a link sends them.
class TestWebSocketOutbox : public QObject
{
    Q_OBJECT
private slots:
    // Every frame carries the mask bit and a key of its own, its length in
    // the shortest form, and the payloads unmasked are the text; the message
    // is cut as QWebSocket cuts it.
    void maskedFramesReadBackAsTheText_data()
    {
        QTest::addColumn<qsizetype>("textBytes");
        QTest::addColumn<qsizetype>("frameBytes");
        QTest::addColumn<int>("frames");
        // Where the text is cut into pieces (a passed-on message); none: one array.
        QTest::addColumn<QList<qsizetype>>("cuts");
        const QList<qsizetype> whole;
        QTest::newRow("an empty text is one frame") << qsizetype(0) << 512 * 1024ll << 1 << whole;
        QTest::newRow("a length in seven bits") << qsizetype(125) << 512 * 1024ll << 1 << whole;
        QTest::newRow("a length in 16 bits") << qsizetype(126) << 512 * 1024ll << 1 << whole;
        QTest::newRow("a length in 64 bits") << qsizetype(70000) << OUTBOX_MIB << 1 << whole;
        QTest::newRow("an exact number of frames") << OUTBOX_MIB << 512 * 1024ll << 2 << whole;
        QTest::newRow("a shorter last frame") << OUTBOX_MIB + 5 << 512 * 1024ll << 3 << whole;
        QTest::newRow("pieces cut off the key's four bytes, one across a frame's end")
            << OUTBOX_MIB + 5 << 512 * 1024ll << 3 << QList<qsizetype>{1, 7, 512 * 1024 - 3, OUTBOX_MIB + 2};
        QTest::newRow("pieces smaller than a frame and a frame of many pieces")
            << qsizetype(1000) << 64ll << 16 << QList<qsizetype>{3, 5, 6, 61, 64, 65, 130, 999};
    }

    void maskedFramesReadBackAsTheText()
    {
        QFETCH(qsizetype, textBytes);
        QFETCH(qsizetype, frameBytes);
        QFETCH(int, frames);
        QFETCH(QList<qsizetype>, cuts);
        const QByteArray text = outboxText(textBytes);
        const QByteArray wire = cuts.isEmpty() ? WebSocketTextFrame::masked(text, frameBytes)
                                               : WebSocketTextFrame::masked(outboxPieces(text, cuts), frameBytes);
        QByteArray unmasked;
        QList<QByteArray> keys;
        qsizetype at = 0;
        int read = 0;
        while (at < wire.size()) {
            const quint8 first = quint8(wire.at(at));
            const quint8 second = quint8(wire.at(at + 1));
            QCOMPARE(first & 0x70, 0);                                 // no extension bits
            QCOMPARE(first & 0x0f, read == 0 ? 0x1 : 0x0);             // text, then continuations
            QCOMPARE(bool(first & 0x80), read == frames - 1);          // final only at the end
            QVERIFY(second & 0x80);                                    // masked
            quint64 length = second & 0x7f;
            at += 2;
            const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
            if (extra) {
                length = 0;
                for (int i = 0; i < extra; ++i)
                    length = (length << 8) | quint8(wire.at(at + i));
                at += extra;
                QVERIFY(length >= (extra == 2 ? 126u : 0x10000u)); // the shortest form
            }
            const QByteArray key = wire.mid(at, 4);
            keys.append(key);
            at += 4;
            QVERIFY(quint64(wire.size() - at) >= length);
            for (quint64 i = 0; i < length; ++i)
                unmasked.append(char(wire.at(at + qsizetype(i)) ^ key.at(qsizetype(i % 4))));
            at += qsizetype(length);
            ++read;
        }
        QCOMPARE(read, frames);
        QCOMPARE(unmasked, text);
        if (frames > 1)
            QVERIFY(keys.count(keys.first()) < keys.size());
    }

    // On a link this terminal accepted, a text in pieces goes out as one
    // unmasked frame, its pieces written where they lie, large ones in
    // slices kept alive until the socket has sent them.
    void piecesGoOutAsOneUnmaskedFrame()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket writer;
        writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> reader(server.nextPendingConnection());
        QTRY_COMPARE(writer.state(), QAbstractSocket::ConnectedState);
        const QByteArray text = outboxText(5 * OUTBOX_MIB + 3);
        WebSocketTextFrame::write(&writer, outboxPieces(text, {2, 9, 3 * OUTBOX_MIB + 1}));
        QByteArray wire;
        QVERIFY(QTest::qWaitFor([&] {
            wire += reader->readAll();
            return wire.size() >= text.size() + 10;
        }, 30000));
        QCOMPARE(outboxUnmaskedFrame(wire), text);
    }

    // What is sent on an opened link goes in the order sent: a small
    // message sent through QWebSocket while a large one is masked waits for
    // it. The masked copy counts in the budget from the start, for the
    // connection that caused it, and leaves it once sent.
    void messagesKeepTheirOrderWhileOneIsMasked()
    {
        OutboxFixture f;
        QVERIFY(f.open());
        WebSocketBudget &budget = f.budget;
        OutboxLink &link = f.link;
        QWebSocket *socket = link.client.get();
        QWebSocket *sender = f.sender.client.get();
        const QByteArray large = RawWebSocket::denseRows("first", 16 * OUTBOX_MIB);
        const QByteArray second = RawWebSocket::denseRows("second", 2 * OUTBOX_MIB);

        f.outbox.send(socket, large, sender);
        QVERIFY(budget.heldBy(sender) >= quint64(large.size()));
        f.outbox.send(socket, QStringLiteral("small-1"));
        f.outbox.send(socket, second);
        f.outbox.send(socket, QByteArray("small-2"));
        QTRY_COMPARE(link.messages.size(), 4);
        QCOMPARE(link.messages.at(0), large);
        QCOMPARE(link.messages.at(1), QByteArray("small-1"));
        QCOMPARE(link.messages.at(2), second);
        QCOMPARE(link.messages.at(3), QByteArray("small-2"));
        QTRY_COMPARE(budget.held(), quint64(0));
    }

    // A link that closes or goes while its frames are masked gets nothing
    // more, and what was counted for them leaves the budget; what waited for
    // a link that went is named in one line.
    void aLinkGoneWhileMaskingTakesNothing_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    void aLinkGoneWhileMaskingTakesNothing()
    {
        QFETCH(bool, destroyed);
        OutboxFixture f;
        QVERIFY(f.open());
        LogCapture log;
        QWebSocket *sender = f.sender.client.get();
        f.outbox.send(f.link.client.get(), RawWebSocket::denseRows("gone", 16 * OUTBOX_MIB), sender);
        f.outbox.send(f.link.client.get(), QStringLiteral("behind"));
        QVERIFY(f.budget.heldBy(sender) > 0);
        if (destroyed)
            f.link.client.reset();
        else
            f.link.client->close();
        QTRY_COMPARE(f.budget.heldBy(sender), quint64(0));
        QTest::qWait(500); // the masking has ended by now
        QVERIFY(f.link.messages.isEmpty());
        QTRY_COMPARE(f.budget.held(), quint64(0));
        if (destroyed) {
            const QStringList dropped = log.messages("[SYNC][WEBSOCKET] op=send status=dropped reason=gone");
            QCOMPARE(dropped.size(), 1);
            QVERIFY2(dropped.first().contains(" messages=2 "), qPrintable(dropped.first()));
        }
    }
};

VX4_REGISTER_TEST(TestWebSocketOutbox)
#include "tst_websocketoutbox.moc"
