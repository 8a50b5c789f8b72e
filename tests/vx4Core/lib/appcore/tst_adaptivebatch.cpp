#include "appcore/configs/adaptivebatch.h"
#include "testrunner.h"

#include <QtTest>

// The adaptive batch of the HTTP synchronisation, maximum 100 rows.
class TestAdaptiveBatch : public QObject
{
    Q_OBJECT
private slots:
    void failureHalvesAndTwentyFullBatchesRestore()
    {
        AdaptiveBatch size;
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
        AdaptiveBatch size;
        size.failed(rows);
        QCOMPARE(size.limit(100), limit);
    }

    void growthDoublesBelowTheMaximum()
    {
        AdaptiveBatch size;
        size.failed(20); // 10
        for (int i = 0; i < AdaptiveBatch::FullBatchesToGrow; ++i)
            size.succeeded(10, 100);
        QCOMPARE(size.limit(100), 20);
        size.failed(7); // a failure resets the count
        QCOMPARE(size.fullBatches, 0);
        QCOMPARE(size.limit(100), 3);
    }

    // Steps "s<rows>" fail a request, "g<rows>[x<times>]" succeed; the size
    // starts with `batchRows` at `start` (0: the maximum of 100).
    void stepSequences_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("size");
        QTest::newRow("halved after 100") << 0 << "s100" << 50;
        QTest::newRow("one row keeps the size") << 30 << "s1" << 30;
        QTest::newRow("20 full batches of 50 reach the maximum") << 50 << "g50x20" << 100;
        QTest::newRow("19 are not enough") << 50 << "g50x19" << 50;
        QTest::newRow("from 25 it doubles") << 25 << "g25x20" << 50;
        QTest::newRow("a short batch does not count or reset") << 50 << "g50x10 g49 g50x10" << 100;
        QTest::newRow("a shrink restarts the count") << 50 << "g50x19 s60 g30x19" << 30;
    }

    void stepSequences()
    {
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(int, size);
        AdaptiveBatch batch;
        batch.batchRows = start;
        for (const QString &step : steps.split(' ')) {
            const QStringList parts = step.mid(1).split('x');
            const int sent = parts.at(0).toInt();
            const int times = parts.value(1, "1").toInt();
            for (int i = 0; i < times; ++i) {
                if (step.startsWith('s'))
                    batch.failed(sent);
                else
                    batch.succeeded(sent, 100);
            }
        }
        QCOMPARE(batch.limit(100), size);
    }
};

VX4_REGISTER_TEST(TestAdaptiveBatch)

#include "tst_adaptivebatch.moc"
