#include "patience.h"
#include "shared/compression/gzip.h"
#include "shared/compression/zipwriter.h"
#include "testrunner.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <zlib.h>

namespace {
// Runs /usr/bin/gzip with `args`, feeding `input`; the bytes it writes.
QByteArray runGzip(const QStringList &args, const QByteArray &input, int *exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gzip"), args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(kEventPatienceMs);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

QByteArray sample(qsizetype size)
{
    QByteArray text;
    const QByteArray words[] = {"order ", "receipt_item ", "shift ", "{\"uuid\":", "42,"};
    quint32 seed = 7;
    while (text.size() < size) {
        seed = seed * 1103515245 + 12345;
        text += words[(seed >> 16) % 5];
        if ((seed >> 8) % 17 == 0)
            text += char('a' + (seed >> 4) % 26);
    }
    text.truncate(size);
    return text;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(1234);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray zlibWrapped(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(out.data()), &size,
             reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}
}

class TestGzip : public QObject
{
    Q_OBJECT
private slots:
    void roundTripsWithSystemGzip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("level");
        QTest::newRow("empty input at the default level") << QByteArray() << -1;
        QTest::newRow("short text stored at level 0") << QByteArray("hello") << 0;
        QTest::newRow("text over several output chunks at level 1") << sample(200000) << 1;
        QTest::newRow("text at level 9") << sample(50000) << 9;
        QTest::newRow("incompressible bytes") << randomBytes(70000) << -1;
    }

    void roundTripsWithSystemGzip()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, level);
        const QByteArray ours = gzipCompress(data, level);
        QVERIFY(!ours.isEmpty());
        QVERIFY(startsWithGzipMagic(ours));

        int exitCode = -1;
        QCOMPARE(runGzip({QStringLiteral("-dc")}, ours, &exitCode), data);
        QCOMPARE(exitCode, 0);

        const QByteArray theirs = runGzip({QStringLiteral("-c"), QStringLiteral("-n")}, data);
        QCOMPARE(gzipDecompress(theirs), data);
        QCOMPARE(gzipDecompress(ours), data);
    }

    void emptyInputGivesACompleteStream()
    {
        const QByteArray stream = gzipCompress({}, -1);
        QCOMPARE(stream.size(), 20);
        QCOMPARE(gzipDecompress(stream), QByteArray());
    }

    void refusesWhatIsNotOneWholeGzipMember_data()
    {
        QTest::addColumn<QByteArray>("input");
        const QByteArray whole = gzipCompress(sample(5000), 9);
        QTest::newRow("four bytes") << whole.left(4);
        QTest::newRow("cut before the trailer") << whole.left(whole.size() - 3);
        QTest::newRow("cut in the middle") << whole.left(whole.size() / 2);
        QTest::newRow("zlib-wrapped stream") << zlibWrapped(sample(5000));
        QTest::newRow("raw deflate stream") << deflateRaw(sample(5000));
        QTest::newRow("plain JSON") << QByteArray("{\"a\":1}");
        QByteArray corrupt = whole;
        corrupt[corrupt.size() / 2] = char(~corrupt.at(corrupt.size() / 2));
        QTest::newRow("corrupt middle") << corrupt;
    }

    void refusesWhatIsNotOneWholeGzipMember()
    {
        QFETCH(QByteArray, input);
        QCOMPARE(gzipDecompress(input), QByteArray());
    }

    void decodesOnlyTheFirstMember()
    {
        const QByteArray two = gzipCompress("first", -1) + gzipCompress("second", -1);
        QCOMPARE(gzipDecompress(two), QByteArray("first"));
    }

    void capRefusesAnOutputThatGrowsTooLarge()
    {
        const QByteArray big = gzipCompress(QByteArray(1 << 20, 'x'), 9); // ~1 KiB of gzip
        bool exceeded = false;
        QCOMPARE(gzipDecompress(big, 100000, &exceeded), QByteArray());
        QVERIFY(exceeded);
        QCOMPARE(gzipDecompress(big, 1 << 20, &exceeded).size(), 1 << 20);
        QVERIFY(!exceeded);
    }
};

VX4_REGISTER_TEST(TestGzip)
#include "tst_gzip.moc"
