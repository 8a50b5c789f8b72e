#include "fakeclock.h"
#include "shared/recentmessagefilter.h"
#include "testrunner.h"

#include <QtTest>

class TestRecentMessageFilter : public QObject
{
    Q_OBJECT
private slots:
    // Each row: seconds to move the clock before each call, and what the call
    // must answer.
    void window_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<bool>>("duplicate");
        QTest::newRow("first sighting passes, a repeat 10 s later is held")
            << QList<int>{0, 10} << QList<bool>{false, true};
        QTest::newRow("a repeat renews the window")
            << QList<int>{0, 10, 250, 299} << QList<bool>{false, true, true, true};
        QTest::newRow("after a full window the text passes again")
            << QList<int>{0, 10, 300} << QList<bool>{false, true, false};
        QTest::newRow("one second short of the window is still held")
            << QList<int>{0, 299} << QList<bool>{false, true};
        QTest::newRow("clock set back counts as a repeat")
            << QList<int>{0, -1000, 299} << QList<bool>{false, true, true};
    }
    void window()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<bool>, duplicate);
        FakeClock clock;
        RecentMessageFilter filter(300, clock.source());
        for (int i = 0; i < steps.size(); ++i) {
            clock.advance(steps[i]);
            QCOMPARE(filter.isDuplicate(QStringLiteral("sync failed")), duplicate[i]);
        }
    }

    void textsAreIndependent()
    {
        FakeClock clock;
        RecentMessageFilter filter(300, clock.source());
        QVERIFY(!filter.isDuplicate(QStringLiteral("sync failed: 1")));
        QVERIFY(!filter.isDuplicate(QStringLiteral("sync failed: 2")));
        QVERIFY(filter.isDuplicate(QStringLiteral("sync failed: 1")));
    }

    // A key is forgotten only when another text passes more than twice the
    // window after it was last seen; a clock set back shows whether it was.
    void purge_data()
    {
        QTest::addColumn<int>("passAfter");
        QTest::addColumn<bool>("stillKnown");
        QTest::newRow("601 s later the key is gone") << 601 << false;
        QTest::newRow("600 s later the key is kept") << 600 << true;
    }
    void purge()
    {
        QFETCH(int, passAfter);
        QFETCH(bool, stillKnown);
        FakeClock clock;
        RecentMessageFilter filter(300, clock.source());
        QVERIFY(!filter.isDuplicate(QStringLiteral("a")));
        clock.advance(passAfter);
        QVERIFY(!filter.isDuplicate(QStringLiteral("b")));
        clock.advance(10 - passAfter); // back to 10 s after "a"
        QCOMPARE(filter.isDuplicate(QStringLiteral("a")), stillKnown);
    }
};

VX4_REGISTER_TEST(TestRecentMessageFilter)
#include "tst_recentmessagefilter.moc"
