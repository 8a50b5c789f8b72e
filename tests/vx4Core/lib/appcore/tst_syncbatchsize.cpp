#include "appcore/configs/syncbatchsize.h"
#include "testrunner.h"

#include <QtTest>

// The adaptive batch of the HTTP synchronisation, maximum 100 rows.
class TestSyncBatchSize : public QObject
{
    Q_OBJECT
private slots:
    void failureHalvesAndTwentyFullBatchesRestore()
    {
        SyncBatchSize size;
        QCOMPARE(size.limit(100), 100);
        size.failed(100);
        QCOMPARE(size.limit(100), 50);
        for (int i = 0; i < 19; ++i) {
            QVERIFY(!size.succeeded(50, 100));
            if (i == 9)
                QVERIFY(!size.succeeded(49, 100)); // not full: neither counts nor resets
        }
        QCOMPARE(size.limit(100), 50);
        QVERIFY(size.succeeded(50, 100));
        QCOMPARE(size.limit(100), 100); // 2 x 50 is not below 100: back to full
        QVERIFY(!size.succeeded(100, 100));
    }

    void smallFailures_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        QTest::newRow("a failed single row changes nothing") << 1 << 100;
        QTest::newRow("no rows change nothing") << 0 << 100;
        QTest::newRow("three rows give one") << 3 << 1;
    }
    void smallFailures()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        SyncBatchSize size;
        size.failed(rows);
        QCOMPARE(size.limit(100), limit);
    }

    void growthDoublesBelowTheMaximum()
    {
        SyncBatchSize size;
        size.failed(20); // 10
        for (int i = 0; i < SyncBatchSize::FullBatchesToGrow; ++i)
            size.succeeded(10, 100);
        QCOMPARE(size.limit(100), 20);
        size.failed(7); // a failure resets the count
        QCOMPARE(size.fullBatches, 0);
        QCOMPARE(size.limit(100), 3);
    }
};

VX4_REGISTER_TEST(TestSyncBatchSize)

#include "tst_syncbatchsize.moc"
