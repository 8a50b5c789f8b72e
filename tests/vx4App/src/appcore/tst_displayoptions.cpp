#include "appcore/displayoptions.h"
#include "displayprocess.h"
#include "patience.h"
#include "testrunner.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDisplayOptions : public QObject
{
    Q_OBJECT
private slots:
    // "-h" asks for help only where it has no host after it; the values an
    // option takes are never read as options.
    void asksForHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("--help") << QStringList{"--help"} << true;
        QTest::newRow("-h alone") << QStringList{"-h"} << true;
        QTest::newRow("--help after options") << QStringList{"--use-http", "--uuid", "d-1", "--help"} << true;
        QTest::newRow("-h last after an option") << QStringList{"--use-http", "-h"} << true;
        QTest::newRow("-h names the host") << QStringList{"-h", "example.test"} << false;
        QTest::newRow("--host's value") << QStringList{"--host", "--help"} << false;
        QTest::newRow("--uuid's value") << QStringList{"--uuid", "-h"} << false;
        QTest::newRow("--mqtt's four values") << QStringList{"--mqtt", "b", "1883", "--help", "-h"} << false;
        QTest::newRow("--mqtt short of values") << QStringList{"--mqtt", "b", "--help"} << true;
        QTest::newRow("other options") << QStringList{"--use-http", "--ignore-ssl-error", "-help"} << false;
    }
    void asksForHelp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QCOMPARE(DisplayOptions::asksForHelp(arguments), help);
    }

    // The built program prints every option and ends with 0 at once,
    // without making its data folder (nothing was started).
    void theProgramPrintsItsOptionsAndEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("after options") << QStringList{"--use-http", "--help"};
    }
    void theProgramPrintsItsOptionsAndEnds()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        QProcess app;
        prepareDisplayProcess(app, home.path());
        app.start(QStringLiteral(VX4_APP_PROGRAM), arguments);
        // A display that started instead would run until stopped.
        const bool ended = app.waitForFinished(kEventPatienceMs);
        const QByteArray out = app.readAllStandardOutput();
        if (!ended) {
            app.kill();
            app.waitForFinished(5000);
        }
        QVERIFY2(ended, out.constData());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        for (const char *option : {"-h, --host <host>", "--use-http", "--ignore-ssl-error",
                                   "--mqtt <host> <port> <login> <password>", "--uuid <uuid>", "--help"})
            QVERIFY2(out.contains(option), qPrintable(QStringLiteral("no \"%1\" in:\n").arg(QLatin1String(option)) + out));
        QVERIFY2(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(),
                 qPrintable(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ')));
    }
};

VX4_REGISTER_TEST(TestDisplayOptions)
#include "tst_displayoptions.moc"
