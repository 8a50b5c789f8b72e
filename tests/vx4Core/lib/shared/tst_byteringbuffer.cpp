#include "shared/byteringbuffer.h"
#include "testrunner.h"

#include <QtTest>

class TestByteRingBuffer : public QObject
{
    Q_OBJECT
private slots:
    void reads_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("held"); // last(100)
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("index");
        QTest::newRow("wrapped: oldest bytes dropped") << 4 << QByteArray("abcdef") << QByteArray("cdef")
                                                      << QByteArray("de") << 1;
        QTest::newRow("wrapped: dropped bytes are not found")
            << 4 << QByteArray("abcdef") << QByteArray("cdef") << QByteArray("ab") << -1;
        QTest::newRow("pattern across the wrap point")
            << 4 << QByteArray("abcdef") << QByteArray("cdef") << QByteArray("ef") << 2;
        QTest::newRow("not full") << 4 << QByteArray("ab") << QByteArray("ab") << QByteArray("b") << 1;
        QTest::newRow("exactly full") << 4 << QByteArray("abcd") << QByteArray("abcd")
                                      << QByteArray("abcd") << 0;
        QTest::newRow("pattern longer than held")
            << 4 << QByteArray("ab") << QByteArray("ab") << QByteArray("abc") << -1;
        QTest::newRow("empty pattern") << 4 << QByteArray("ab") << QByteArray("ab") << QByteArray() << -1;
        QTest::newRow("empty buffer") << 4 << QByteArray() << QByteArray() << QByteArray("a") << -1;
        QTest::newRow("zero capacity holds nothing")
            << 0 << QByteArray("abc") << QByteArray() << QByteArray("a") << -1;
    }
    void reads()
    {
        QFETCH(int, capacity);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, pattern);
        QFETCH(int, index);
        ByteRingBuffer buffer(capacity);
        QCOMPARE(buffer.append(input), qint64(input.size()));
        QCOMPARE(buffer.last(100), held);
        QCOMPARE(buffer.count(), int(held.size()));
        QCOMPARE(buffer.isEmpty(), held.isEmpty());
        QCOMPARE(buffer.indexOf(pattern), index);
        QCOMPARE(buffer.mid(0, -1), held); // reading copies, never consumes
    }

    void slices_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("len");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("negative from counts from the newest") << QByteArray("abcdef") << -2 << -1
                                                             << QByteArray("ef");
        QTest::newRow("from the oldest") << QByteArray("ab") << 0 << 2 << QByteArray("ab");
        QTest::newRow("zero length") << QByteArray("abcdef") << 1 << 0 << QByteArray();
        QTest::newRow("too negative from starts at the oldest") << QByteArray("abcdef") << -9 << 2
                                                               << QByteArray("cd");
        // Past the newest byte lies stale storage, not stream data.
        QTest::newRow("length past the newest byte is cut") << QByteArray("abcdef") << 2 << 10
                                                           << QByteArray("ef");
        QTest::newRow("length past the newest byte, not full") << QByteArray("ab") << 1 << 3
                                                              << QByteArray("b");
    }
    void slices()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, from);
        QFETCH(int, len);
        QFETCH(QByteArray, expected);
        ByteRingBuffer buffer(4);
        buffer.append(input);
        QCOMPARE(buffer.mid(from, len), expected);
    }

    void lastTakesTheNewest()
    {
        ByteRingBuffer buffer(4);
        buffer.append(QByteArray("abcdef"));
        QCOMPARE(buffer.last(1), QByteArray("f"));
        QCOMPARE(buffer.last(3), QByteArray("def"));
        QCOMPARE(buffer.last(0), QByteArray());
        QCOMPARE(buffer.last(-1), QByteArray());
    }

    void clearEmptiesAndStaysUsable()
    {
        ByteRingBuffer buffer(4);
        buffer.append(QByteArray("abcdef"));
        buffer.clear();
        QVERIFY(buffer.isEmpty());
        QCOMPARE(buffer.last(4), QByteArray());
        QCOMPARE(buffer.indexOf("c"), -1);
        buffer.append(QByteArray("xyz"));
        QCOMPARE(buffer.last(4), QByteArray("xyz"));
    }
};

VX4_REGISTER_TEST(TestByteRingBuffer)
#include "tst_byteringbuffer.moc"
