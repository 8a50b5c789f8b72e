#include "logcapture.h"
#include "patience.h"
#include "shared/compression/kktlogsarchive.h"
#include "shared/compression/zipwriter.h"
#include "shared/datapaths.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QProcess>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
struct LocalEntry {
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
};

quint16 read16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 read32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// The local headers of an archive, in order.
QList<LocalEntry> localEntries(const QByteArray &zip)
{
    QList<LocalEntry> entries;
    qsizetype at = 0;
    while (at + 30 <= zip.size() && read32(zip, at) == 0x04034B50) {
        LocalEntry e;
        e.flags = read16(zip, at + 6);
        e.method = read16(zip, at + 8);
        e.crc = read32(zip, at + 14);
        e.compressedSize = read32(zip, at + 18);
        e.size = read32(zip, at + 22);
        const quint16 nameLength = read16(zip, at + 26);
        e.name = QString::fromUtf8(zip.mid(at + 30, nameLength));
        entries << e;
        at += 30 + nameLength + e.compressedSize;
    }
    return entries;
}

QString writeFile(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// `unzip -t` over the archive at `path`: exit code and output.
int unzipTest(const QString &path, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    process.waitForFinished(kEventPatienceMs);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray unzipMember(const QString &zip, const QString &member)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    process.waitForFinished(kEventPatienceMs);
    return process.readAllStandardOutput();
}

// Digests one after another: content that deflate cannot shorten.
QByteArray noiseOf(int blocks)
{
    QByteArray bytes;
    for (int i = 0; i < blocks; ++i)
        bytes += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1);
    return bytes;
}
}

class TestZipWriter : public QObject
{
    Q_OBJECT
private slots:
    void archivePassesUnzipAndKeepsContents()
    {
        QTemporaryDir dir;
        const QByteArray text = QByteArray("kkt line 1\nkkt line 2\n").repeated(500);
        const QByteArray noise = noiseOf(200);
        const QString cyrillic = QStringLiteral("журнал-ккт.log");
        const QList<QFileInfo> files = {
            QFileInfo(writeFile(dir.path(), QStringLiteral("text.log"), text)),
            QFileInfo(writeFile(dir.path(), QStringLiteral("empty.log"), {})),
            QFileInfo(writeFile(dir.path(), QStringLiteral("noise.bin"), noise)),
            QFileInfo(writeFile(dir.path(), cyrillic, "да")),
        };
        const QByteArray zip = writeZip(files, 0);
        const QString zipPath = writeFile(dir.path(), QStringLiteral("out.zip"), zip);

        QString output;
        QCOMPARE(unzipTest(zipPath, &output), 0);
        QCOMPARE(unzipMember(zipPath, QStringLiteral("text.log")), text);
        QCOMPARE(unzipMember(zipPath, QStringLiteral("noise.bin")), noise);

        const QList<LocalEntry> entries = localEntries(zip);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].method, quint16(8));
        QVERIFY(entries[0].compressedSize < entries[0].size);
        // an empty file is stored: raw deflate of nothing is 2 bytes
        QCOMPARE(entries[1].method, quint16(0));
        QCOMPARE(entries[1].size, 0u);
        QCOMPARE(entries[1].compressedSize, 0u);
        QCOMPARE(entries[1].crc, 0u);
        // incompressible content is stored as it is
        QCOMPARE(entries[2].method, quint16(0));
        QCOMPARE(entries[2].compressedSize, entries[2].size);
        QCOMPARE(entries[3].name, cyrillic);
        for (const LocalEntry &e : entries)
            QCOMPARE(e.flags, quint16(0x0800));

        // end record: both counts, and the central directory where it says
        const qsizetype end = zip.size() - 22;
        QCOMPARE(read32(zip, end), 0x06054B50u);
        QCOMPARE(read16(zip, end + 8), quint16(4));
        QCOMPARE(read16(zip, end + 10), quint16(4));
        QCOMPARE(read32(zip, read32(zip, end + 16)), 0x02014B50u);
        QCOMPARE(qsizetype(read32(zip, end + 16) + read32(zip, end + 12)), end);
    }

    void boundSkipsFilesThatDoNotFitButTriesLaterOnes()
    {
        QTemporaryDir dir;
        const qint64 mib = 1024 * 1024;
        const QList<QFileInfo> files = {
            QFileInfo(writeFile(dir.path(), QStringLiteral("ten"), QByteArray(10 * mib, 'a'))),
            QFileInfo(writeFile(dir.path(), QStringLiteral("eight"), QByteArray(8 * mib, 'b'))),
            QFileInfo(writeFile(dir.path(), QStringLiteral("five"), QByteArray(5 * mib, 'c'))),
        };
        QList<QString> names;
        for (const LocalEntry &e : localEntries(writeZip(files, 16 * mib)))
            names << e.name;
        QCOMPARE(names, (QList<QString>{QStringLiteral("ten"), QStringLiteral("five")}));
        QCOMPARE(localEntries(writeZip(files, 0)).size(), 3);
        QCOMPARE(localEntries(writeZip(files, -1)).size(), 3);
    }

    void nothingReadableGivesNoArchive()
    {
        QTemporaryDir dir;
        QCOMPARE(writeZip({QFileInfo(dir.path() + QStringLiteral("/missing"))}, 0), QByteArray());
        QCOMPARE(writeZip({}, 0), QByteArray());
    }

    void dosPacking_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("dosTime");
        QTest::addColumn<int>("dosDate");
        QTest::newRow("afternoon in 2024")
            << QDateTime(QDate(2024, 3, 5), QTime(14, 32, 59)) << 29725 << 22629;
        QTest::newRow("a year before 1980 counts as 1980")
            << QDateTime(QDate(1975, 6, 1), QTime(0, 0, 1)) << 0 << (6 * 32 + 1);
    }

    void dosPacking()
    {
        QFETCH(QDateTime, time);
        QFETCH(int, dosTime);
        QFETCH(int, dosDate);
        QCOMPARE(int(::dosTime(time)), dosTime);
        QCOMPARE(int(::dosDate(time)), dosDate);
    }

    void kktArchiveOfAnEmptyFolderIsNotWritten()
    {
        TempDataDir data;
        QVERIFY(!QFileInfo::exists(data.appDataPath() + QStringLiteral("/kkt-logs")));
        QCOMPARE(KktLogsArchive::create(), QString());
        QVERIFY(QFileInfo(data.appDataPath() + QStringLiteral("/kkt-logs")).isDir());
        QVERIFY(!QFileInfo::exists(kktLogsZipPath()));
    }

    void kktArchivePacksTheFolderBesideIt()
    {
        TempDataDir data;
        writeFile(kktLogsDir(), QStringLiteral("a.log"), "first");
        writeFile(kktLogsDir(), QStringLiteral("b.log"), "second");
        const QString path = KktLogsArchive::create();
        QCOMPARE(path, data.appDataPath() + QStringLiteral("/kkt-logs.zip"));
        QCOMPARE(unzipTest(path), 0);
        QCOMPARE(unzipMember(path, QStringLiteral("b.log")), QByteArray("second"));
        // a second archive never contains the first one
        const QString again = KktLogsArchive::create();
        QFile zip(again);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(localEntries(zip.readAll()).size(), 2);
        removeFileIfPathSet(again);
        QVERIFY(!QFileInfo::exists(again));
        removeFileIfPathSet(QString()); // nothing to do
    }

    void kktArchiveThatCannotBeWrittenIsLogged()
    {
        TempDataDir data;
        writeFile(kktLogsDir(), QStringLiteral("a.log"), "x");
        QDir().mkpath(kktLogsZipPath()); // a folder where the archive should go
        LogCapture capture;
        QCOMPARE(KktLogsArchive::create(), QString());
        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].level, 2);
        QCOMPARE(lines[0].function, QByteArray("KktLogsArchive::create"));
        QVERIFY(lines[0].message.startsWith(QStringLiteral("[KKTLOGS] op=create status=error msg=\"")));
        QVERIFY(lines[0].message.endsWith(QStringLiteral(" path=\"") + kktLogsZipPath() + QLatin1Char('"')));
    }
};

VX4_REGISTER_TEST(TestZipWriter)
#include "tst_zipwriter.moc"
