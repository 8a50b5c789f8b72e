#include "access/servicemenuaccess.h"
#include "servicemenucode.h"

#include "patience.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestServiceMenuAccess : public QObject {
    Q_OBJECT

private:
    static QString todaysCode(const QByteArray &secret)
    {
        return ServiceMenuAccess::codeFor(secret, QDate::currentDate());
    }
    static QString wrongCode(const QByteArray &secret)
    {
        const QString right = todaysCode(secret);
        return right == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
    }
    // What support's program prints for `args`, or its error output.
    // `input` goes to the program's standard input, which is then closed.
    static QString runCodeProgram(const QStringList &args, int *exitCode = nullptr,
                                  const QByteArray &input = QByteArray())
    {
        QProcess program;
        program.start(QStringLiteral(VX4_SERVICE_CODE_PROGRAM), args);
        program.write(input);
        program.closeWriteChannel();
        if (!program.waitForFinished(kEventPatienceMs))
            return QStringLiteral("(no answer)");
        if (exitCode)
            *exitCode = program.exitCode();
        return QString::fromLatin1(program.exitCode() == 0 ? program.readAllStandardOutput()
                                                           : program.readAllStandardError())
            .trimmed();
    }

    // The lock a miss sets, in milliseconds, as a range: secondsLocked()
    // rounds up what is left, and a stall of this thread between the miss
    // and the reading can only shorten what is read. The range holds the
    // true length however busy the machine is.
    struct LockRange {
        qint64 shortest = 0; // exclusive
        qint64 longest = 0;  // inclusive
        bool holds(qint64 ms) const { return shortest < ms && ms <= longest; }
    };
    static LockRange lockOfAMiss(ServiceMenuAccess &access, const QString &wrong, int *result)
    {
        QElapsedTimer sinceMiss;
        sinceMiss.start();
        *result = access.check(wrong);
        const qint64 left = qint64(access.secondsLocked()) * 1000;
        return {left - 1000, left + sinceMiss.elapsed()};
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("servicemenuaccess"));
    }
    // QSettings keeps a settings file it has read for the whole process,
    // wherever HOME points later: each test starts without a secret.
    void init() { QSettings().remove(QLatin1String(ServiceMenuAccess::secretKey)); }
    void cleanup() { QSettings().remove(QLatin1String(ServiceMenuAccess::secretKey)); }

    void codeDependsOnSecretAndDate()
    {
        const QDate day(2026, 12, 13);
        const QString code = ServiceMenuAccess::codeFor("secret-a", day);
        QCOMPARE(code.size(), 4);
        QVERIFY(code.at(0).isDigit() && code.at(3).isDigit());
        QCOMPARE(ServiceMenuAccess::codeFor("secret-a", day), code);
        // Ten days and ten secrets: a code that followed the date alone, or
        // ignored it, would repeat throughout.
        QSet<QString> byDate;
        QSet<QString> bySecret;
        for (int i = 0; i < 10; ++i) {
            byDate.insert(ServiceMenuAccess::codeFor("secret-a", day.addDays(i)));
            bySecret.insert(ServiceMenuAccess::codeFor("secret-" + QByteArray::number(i), day));
        }
        QVERIFY(byDate.size() >= 8);
        QVERIFY(bySecret.size() >= 8);
    }

    void rightCodeIsAcceptedWrongRejected()
    {
        ServiceMenuAccess access;
        access.setSecret("installation");
        QCOMPARE(access.check(wrongCode("installation")), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Accepted));
        QCOMPARE(access.check(QString()), int(ServiceMenuAccess::Rejected));
    }

    void wrongCodesLockTheCheckAndTheLockDoubles()
    {
        ServiceMenuAccess access;
        access.setSecret("installation");
        // Two seconds: the tries below fall well inside even the first lock.
        access.setFirstLockMs(2000);
        const QString wrong = wrongCode("installation");
        for (int i = 1; i < ServiceMenuAccess::freeAttempts; ++i)
            QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.secondsLocked(), 0);

        // Three locks in a row: a lock that grew by the first one each time
        // (2, 4, 6 s) differs from a doubling one (2, 4, 8 s) only at the third.
        for (const qint64 expectedMs : {2000, 4000, 8000}) {
            int result = -1;
            const LockRange lock = lockOfAMiss(access, wrong, &result);
            QCOMPARE(result, int(ServiceMenuAccess::Rejected));
            QVERIFY2(lock.holds(expectedMs),
                     qPrintable(QStringLiteral("lock of %1 ms expected, the miss set one in (%2, %3] ms")
                                    .arg(expectedMs).arg(lock.shortest).arg(lock.longest)));
            // While locked even the right code is not looked at, and a try
            // does not count as a miss.
            QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Locked));
            QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Locked));
            QTRY_COMPARE_WITH_TIMEOUT(access.secondsLocked(), 0, kEventPatienceMs);
        }

        // The right code ends the series: the next miss is free again.
        QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Accepted));
        QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.secondsLocked(), 0);
    }

    // Pinned codes: a change of the function would lock support out of
    // every display already installed.
    void codeProgramPrintsTheDialogsCode_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("code");
        QTest::newRow("a point's secret on one day") << "00112233445566778899aabbccddeeff" << "2026-12-13" << "9700";
        QTest::newRow("the same secret a day later") << "00112233445566778899aabbccddeeff" << "2026-12-14" << "0288";
        QTest::newRow("upper-case digits, short secret") << "C0FFEE" << "2027-01-01" << "4659";
    }

    void codeProgramPrintsTheDialogsCode()
    {
        QFETCH(QString, secret);
        QFETCH(QString, date);
        QFETCH(QString, code);
        const QDate day = QDate::fromString(date, Qt::ISODate);
        QCOMPARE(ServiceMenuAccess::codeFor(ServiceMenuCode::secretFromHex(secret), day), code);
        QCOMPARE(runCodeProgram({QStringLiteral("--secret"), secret, QStringLiteral("--date"), date}), code);
    }

    // The secret need not be on the command line: standard input or a file
    // give the same code.
    void codeProgramReadsTheSecretOffTheCommandLine()
    {
        const QStringList day{QStringLiteral("--date"), QStringLiteral("2026-12-13")};
        QCOMPARE(runCodeProgram(day, nullptr, "00112233445566778899aabbccddeeff\n"), QStringLiteral("9700"));
        QCOMPARE(runCodeProgram(day + QStringList{"--secret-file", "-"}, nullptr,
                                "  00112233445566778899AABBCCDDEEFF\r\n"),
                 QStringLiteral("9700"));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("secret")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("00112233445566778899aabbccddeeff\n");
        file.close();
        QCOMPARE(runCodeProgram(day + QStringList{"--secret-file", file.fileName()}), QStringLiteral("9700"));
    }

    void codeProgramRefusesWhatIsNoSecretOrDate_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no secret") << QStringList{};
        QTest::newRow("secret file missing") << QStringList{"--secret-file", "/nonexistent/secret"};
        QTest::newRow("two secrets") << QStringList{"--secret", "abcd", "--secret-file", "-"};
        QTest::newRow("secret not hex") << QStringList{"--secret", "installation"};
        QTest::newRow("odd number of digits") << QStringList{"--secret", "abc"};
        QTest::newRow("date not a date") << QStringList{"--secret", "abcd", "--date", "13.12.2026"};
    }

    void codeProgramRefusesWhatIsNoSecretOrDate()
    {
        QFETCH(QStringList, args);
        int exitCode = -1;
        const QString error = runCodeProgram(args, &exitCode);
        QCOMPARE(exitCode, 2);
        QVERIFY2(error.startsWith(QLatin1String("vx4ServiceCode: ")), qPrintable(error));
    }

    // An installer's secret in the settings is the one the dialog checks
    // against: the code support works out for today opens the menu, and the
    // value stays as the installer wrote it.
    void settingsSecretOpensTheMenuWithTheProgramsCode()
    {
        TempDataDir home;
        const QString installed = QStringLiteral("5ec2e7f0a11d1501a5");
        QSettings().setValue(QLatin1String(ServiceMenuAccess::secretKey), installed);
        const QString code = runCodeProgram({QStringLiteral("--secret"), installed});
        QCOMPARE(code.size(), 4);

        ServiceMenuAccess access;
        QCOMPARE(access.check(wrongCode(ServiceMenuCode::secretFromHex(installed))),
                 int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.check(code), int(ServiceMenuAccess::Accepted));
        QCOMPARE(QSettings().value(QLatin1String(ServiceMenuAccess::secretKey)).toString(), installed);
    }

    // A value that is not a secret is neither replaced nor used: no code
    // opens the menu until it is mended.
    void brokenSettingsSecretIsKeptAndOpensNothing()
    {
        TempDataDir home;
        QSettings().setValue(QLatin1String(ServiceMenuAccess::secretKey), QStringLiteral("not hex"));
        ServiceMenuAccess access;
        for (const QByteArray &guess : {QByteArray("not hex"), QByteArray()})
            QCOMPARE(access.check(todaysCode(guess)), int(ServiceMenuAccess::Rejected));
        QCOMPARE(QSettings().value(QLatin1String(ServiceMenuAccess::secretKey)).toString(),
                 QStringLiteral("not hex"));
    }

    void secretIsMadeOnceAndKept()
    {
        TempDataDir home;
        QString first;
        {
            ServiceMenuAccess access;
            QCOMPARE(access.check(QStringLiteral("x")), int(ServiceMenuAccess::Rejected));
            const QByteArray stored = QByteArray::fromHex(
                QSettings().value(QLatin1String(ServiceMenuAccess::secretKey)).toByteArray());
            QCOMPARE(stored.size(), 32);
            first = todaysCode(stored);
        }
        ServiceMenuAccess again;
        QCOMPARE(again.check(first), int(ServiceMenuAccess::Accepted));
    }
};

VX4_REGISTER_TEST(TestServiceMenuAccess)
#include "tst_servicemenuaccess.moc"
