#include "services/syncdb/websocket/websocketunansweredsyncs.h"
#include "testrunner.h"

#include <QtTest>

namespace {
// The held link's time for a sync in these tests: 1 s whatever its size.
constexpr int PatienceMs = 1000;
const QString Peer = QStringLiteral("qu-follower");

bool isStoring(const WebSocketUnansweredSyncs &syncs, qint64 now, qint64 askedAt = -1)
{
    return syncs.isStoring(Peer, askedAt < 0 ? now : askedAt, now, PatienceMs, 0);
}
} // namespace

// Whether a terminal may still be storing what this one sent it, on the
// mesh's clock given by the test.
class TestWebSocketUnansweredSyncs : public QObject
{
    Q_OBJECT
private slots:
    // A follower storing a chain of syncs answers each in turn: its patience
    // runs from its last answer, so a chain answered each within the
    // patience keeps it storing however long the whole takes; an answer
    // late past the patience does not.
    void aChainAnsweredInTurnIsStoredAsLongAsItTakes_data()
    {
        QTest::addColumn<int>("gapMs"); // between two answers
        QTest::newRow("each answered within the patience, all together far past it") << 800;
        QTest::newRow("each answered past the patience") << 1200;
    }

    void aChainAnsweredInTurnIsStoredAsLongAsItTakes()
    {
        QFETCH(int, gapMs);
        constexpr int Syncs = 6;
        WebSocketUnansweredSyncs syncs;
        for (int i = 0; i < Syncs; ++i)
            syncs.sent(Peer, QStringLiteral("s-%1").arg(i), 100, {}, 0);
        for (int i = 0; i < Syncs; ++i) {
            const qint64 before = qint64(i + 1) * gapMs - 1; // just before the next answer
            QVERIFY2(isStoring(syncs, before) == (gapMs - 1 < PatienceMs),
                     qPrintable(QStringLiteral("before answer %1, at %2 ms").arg(i).arg(before)));
            QVERIFY(syncs.answered(Peer, QStringLiteral("s-%1").arg(i), true, before + 1));
        }
        // All answered: nothing of ours holds it up any more.
        QVERIFY(!isStoring(syncs, qint64(Syncs) * gapMs + 1));
    }

    // Only a sync sent before the ping the peer has not answered stands in
    // front of that ping: one sent after it excuses nothing, however long
    // it waits for its answer.
    void onlyASyncSentBeforeTheMissingPingCounts_data()
    {
        QTest::addColumn<qint64>("askedAt"); // when the ping it misses went out
        QTest::addColumn<bool>("storing");
        QTest::newRow("ping before the sync") << qint64(499) << false;
        QTest::newRow("ping in the sync's millisecond") << qint64(500) << true;
        QTest::newRow("ping after the sync") << qint64(900) << true;
    }

    void onlyASyncSentBeforeTheMissingPingCounts()
    {
        QFETCH(qint64, askedAt);
        QFETCH(bool, storing);
        WebSocketUnansweredSyncs syncs;
        syncs.sent(Peer, "s", 100, {}, 500);
        QCOMPARE(isStoring(syncs, 1000, askedAt), storing);
        // Past the patience from its send, with no answer: no longer.
        QVERIFY(!isStoring(syncs, 1500, askedAt));
    }

    // How a peer answers relayed syncs is remembered while it has a link or
    // something waits for it: a remote registering under a new id each
    // time leaves nothing behind.
    void whatIsRememberedOfAPeerGoesWithIt()
    {
        constexpr int Ids = 1000;
        WebSocketUnansweredSyncs syncs;
        const QByteArray text("{}");
        for (int i = 0; i < Ids; ++i) {
            const QString peer = QStringLiteral("qu-%1").arg(i);
            syncs.sent(peer, "s", quint64(text.size()), text, i);
            QVERIFY(syncs.answered(peer, "s", true, i));
            syncs.linkClosed(peer, i);
        }
        syncs.sent(Peer, "kept", quint64(text.size()), text, Ids);
        QVERIFY(syncs.answered(Peer, "kept", true, Ids));
        syncs.sent(Peer, "waits", quint64(text.size()), text, Ids);
        syncs.linkClosed(Peer, Ids);
        QCOMPARE(syncs.rememberedPeers(), qsizetype(Ids + 1));
        syncs.dropAbsent([](const QString &) { return false; }, Ids + 1);
        QCOMPARE(syncs.rememberedPeers(), qsizetype(1)); // its text waits for its next link
    }
};

VX4_REGISTER_TEST(TestWebSocketUnansweredSyncs)
#include "tst_websocketunansweredsyncs.moc"
