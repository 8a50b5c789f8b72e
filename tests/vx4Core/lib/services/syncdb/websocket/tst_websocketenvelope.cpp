#include "services/syncdb/websocket/websocketenvelope.h"
#include "services/syncdb/websocket/websocketinbox.h"
#include "services/syncdb/websocket/websockettextparts.h"
#include "logcapture.h"
#include "testrunner.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <QtTest>

namespace {
// `rows` rows of a uuid and a time, the densest rows a sync carries.
QByteArray envelopeDenseSync(int rows, const QByteArray &requestId = "r-1")
{
    QByteArray text = "{\"cmd\":\"sync\",\"from\":\"wt-1\",\"payload\":{\"data\":{\"order\":[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            text += ',';
        text += "{\"uuid\":\"00000000-0000-0000-0000-" + QByteArray::number(i).rightJustified(12, '0')
            + "\",\"updated_at\":1}";
    }
    return text + "]}},\"request_id\":\"" + requestId + "\",\"type\":\"request\"}";
}
}

// The routing keys of a message read without building it.
class TestWebSocketEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void routingKeysAreReadWhereverTheyStand_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("keys"); // type, cmd, from, to, request_id, status
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("request, writer's order")
            << QByteArray("{\"cmd\":\"sync\",\"from\":\"wt-1\",\"payload\":{\"data\":{\"a\":[{\"x\":\"}\"}]}},\"request_id\":\"r\",\"type\":\"request\"}")
            << true << QStringList{"request", "sync", "wt-1", "", "r", ""}
            << QByteArray("{\"data\":{\"a\":[{\"x\":\"}\"}]}}");
        QTest::newRow("response, any order, blanks")
            << QByteArray(" { \"type\" : \"response\", \"status\":\"ok\" ,\"to\":\"qu-2\",\"cmd\":\"initDB\",\"request_id\":\"r2\",\"from\":\"qu-1\" } ")
            << true << QStringList{"response", "initDB", "qu-1", "qu-2", "r2", "ok"} << QByteArray("{}");
        QTest::newRow("escapes in keys and values")
            << QByteArray("{\"fr\\u006fm\":\"a\\\"b\\\\c\",\"type\":\"request\",\"cmd\":\"sync\\n\"}")
            << true << QStringList{"request", "sync\n", "a\"b\\c", "", "", ""} << QByteArray("{}");
        QTest::newRow("values that are no strings read as empty")
            << QByteArray("{\"type\":1,\"cmd\":null,\"from\":{\"a\":\"b\"},\"request_id\":[\"r\"]}")
            << true << QStringList{"", "", "", "", "", ""} << QByteArray("{}");
        QTest::newRow("empty object") << QByteArray("{}") << true << QStringList{"", "", "", "", "", ""}
                                      << QByteArray("{}");
        const QStringList none{"", "", "", "", "", ""};
        QTest::newRow("an array") << QByteArray("[{\"type\":\"request\"}]") << false << none << QByteArray("{}");
        QTest::newRow("string left open") << QByteArray("{\"type\":\"request\",\"from\":\"wt") << false << none
                                          << QByteArray("{}");
        QTest::newRow("brackets crossed") << QByteArray("{\"payload\":{\"data\":[}],\"type\":\"request\"}") << false
                                          << none << QByteArray("{}");
        QTest::newRow("text behind the object") << QByteArray("{\"type\":\"request\"} {}") << false << none
                                                << QByteArray("{}");
        QTest::newRow("no value") << QByteArray("{\"type\":}") << false << none << QByteArray("{}");
    }

    void routingKeysAreReadWhereverTheyStand()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, keys);
        QFETCH(QByteArray, payload);
        const WebSocketEnvelope envelope = WebSocketEnvelope::read(text);
        QCOMPARE(envelope.valid, valid);
        if (!valid)
            return;
        QCOMPARE((QStringList{envelope.type, envelope.cmd, envelope.from, envelope.to, envelope.requestId,
                              envelope.status}),
                 keys);
        WebSocketTextParts payloadParts;
        envelope.appendPayloadTo(payloadParts, text);
        QCOMPARE(payloadParts.joined(), payload);
        // Whatever the envelope takes for an object, the parser does too.
        QVERIFY(QJsonDocument::fromJson(text).isObject());
    }

    // What admitting a message costs follows what it holds, not its size:
    // dense rows cost many times their text, blanks cost their text.
    void theCostFollowsTheRowsNotTheSize()
    {
        const QByteArray dense = envelopeDenseSync(10000);
        const WebSocketEnvelope rows = WebSocketEnvelope::read(dense);
        QVERIFY(rows.valid);
        QCOMPARE(rows.objects, qint64(1 + 2 + 1 + 10000)); // envelope, payload, data, the array, the rows
        QCOMPARE(rows.values, qint64(5 + 1 + 1 + 10000 + 2 * 10000));
        QVERIFY2(rows.parsedCost() >= quint64(dense.size()) * 10,
                 qPrintable(QString::number(rows.parsedCost())));

        QByteArray padded = "{\"cmd\":\"sync\",\"payload\":{\"data\":{}},\"type\":\"request\"}";
        padded += QByteArray(dense.size() - padded.size(), ' ');
        const WebSocketEnvelope blanks = WebSocketEnvelope::read(padded);
        QVERIFY(blanks.valid);
        QVERIFY2(blanks.parsedCost() <= quint64(padded.size()) * 3, qPrintable(QString::number(blanks.parsedCost())));
    }

    // A sync request is left unparsed for its job; anything else comes
    // parsed, and what is no JSON object after all is marked so.
    void theInboxParsesAllButSyncRequests()
    {
        const WebSocketIncoming sync = WebSocketInbox::read(QString::fromUtf8(envelopeDenseSync(3)));
        QVERIFY(sync.envelope.valid);
        QVERIFY(sync.object.isEmpty());
        QCOMPARE(sync.utf8, envelopeDenseSync(3));

        const WebSocketIncoming response = WebSocketInbox::read(QString::fromUtf8(
            "{\"cmd\":\"sync\",\"from\":\"qu-1\",\"request_id\":\"r\",\"status\":\"ok\",\"to\":\"qu-2\",\"type\":\"response\"}"));
        QVERIFY(response.envelope.valid);
        QCOMPARE(response.object.value("to").toString(), QStringLiteral("qu-2"));
        QVERIFY(response.utf8.isEmpty());

        // Balanced, but a bad literal: the full parse refuses it.
        const WebSocketIncoming bad = WebSocketInbox::read(QString::fromUtf8("{\"type\":\"request\",\"cmd\":\"runFlow\",\"args\":tru}"));
        QVERIFY(!bad.envelope.valid);
    }

    // Large messages wait as Qt handed them over and are taken to UTF-8 off
    // the GUI thread: what waits is counted as it is held (UTF-16, both
    // forms while one is converted, then its UTF-8), so that the budget
    // pauses connections before the memory is there; a connection's
    // messages come out in the order they came, a small one behind large
    // ones after them; a connection gone drops what it had, with one line.
    // What they may cost once admitted is counted as the densest rows until
    // each is handed on.
    void theInboxCountsWhatWaitsAsItIsHeldAndKeepsTheOrder()
    {
        QStringList delivered;
        QList<quint64> totals;
        QList<quint64> costs;
        QList<quint64> costsAtDelivery;
        WebSocketInbox inbox(
            [&](QWebSocket *, const WebSocketIncoming &incoming) {
                delivered.append(incoming.envelope.requestId);
                costsAtDelivery.append(costs.last());
            },
            [&](QWebSocket *, quint64, quint64 cost, quint64 total) {
                totals.append(total);
                costs.append(cost);
            });
        const QString first = QString::fromUtf8(envelopeDenseSync(4000, "first"));
        const QString second = QString::fromUtf8(envelopeDenseSync(3000, "second"));
        const QString small = QString::fromUtf8(envelopeDenseSync(1, "small"));
        QVERIFY(first.size() > WebSocketInbox::SmallChars && second.size() > WebSocketInbox::SmallChars);
        const auto utf16 = [](const QString &text) { return quint64(text.size()) * 2; };

        QWebSocket source;
        inbox.push(&source, first);
        inbox.push(&source, second);
        inbox.push(&source, small);
        // The first is being converted, the others wait as they came.
        const quint64 held = utf16(first) + quint64(first.size()) + utf16(second) + utf16(small);
        QCOMPARE(totals.last(), held);
        const auto most = [](const QString &text) { return WebSocketEnvelope::mostCost(quint64(text.size())); };
        QCOMPARE(costs.last(), most(first) + most(second) + most(small));
        QTRY_COMPARE(delivered, (QStringList{"first", "second", "small"}));
        QCOMPARE(totals.last(), quint64(0));
        QCOMPARE(costs.last(), quint64(0));
        QCOMPARE(costsAtDelivery,
                 (QList<quint64>{most(first) + most(second) + most(small), most(second) + most(small), most(small)}));
        // The first once in UTF-8, the others still waiting.
        QVERIFY(totals.contains(quint64(first.toUtf8().size()) + utf16(second) + utf16(small)));
        QCOMPARE(*std::max_element(totals.begin(), totals.end()), held);

        LogCapture log;
        QWebSocket gone;
        inbox.push(&gone, first);
        inbox.push(&gone, small);
        inbox.forget(&gone);
        QCOMPARE(totals.last(), quint64(0));
        QCOMPARE(log.messages("[SYNC][WEBSOCKET] op=receive status=dropped"),
                 QStringList(QStringLiteral("[SYNC][WEBSOCKET] op=receive status=dropped reason=gone messages=2 bytes=%1")
                                 .arg(utf16(first) + quint64(first.size()) + utf16(small))));
        // Its read ends, and nothing of it comes out.
        QTRY_VERIFY(inbox.findChildren<QFutureWatcherBase *>().isEmpty());
        QCOMPARE(delivered.size(), 3);
        QCOMPARE(totals.last(), quint64(0));
    }
};

VX4_REGISTER_TEST(TestWebSocketEnvelope)
#include "tst_websocketenvelope.moc"
