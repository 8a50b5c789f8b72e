#include "benchfigures.h"
#include "busypointdb.h"
#include "testdb.h"
#include "testrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int StartupRuns = 3;

struct Startup {
    double wallMs = -1;   // process start to the reported frame, as the bench saw it
    double peakMb = -1;   // the display's peak resident memory at that frame
};

// Where the display keeps point.db under `home`.
QString dataFolder(const QString &home)
{
    return home + QStringLiteral("/.local/share/VELTRANIX/VELTRANIX QUEUE");
}

bool prepareBusyPoint(const QString &home)
{
    if (!QDir().mkpath(dataFolder(home)))
        return false;
    const QString path = createMigratedPointDb(dataFolder(home) + QStringLiteral("/point.db"));
    if (path.isEmpty())
        return false;
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy"));
        db.setDatabaseName(path);
        filled = db.open() && BusyPoint::fill(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("busy"));
    return filled;
}

// Starts the display on `home`'s data with the start-up hook and waits for
// its report.
Startup start(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VX4_BENCH_QUEUE_FRAME"), QStringLiteral("1"));
    QProcess display;
    display.setProcessEnvironment(environment);
    display.setWorkingDirectory(home);
    Startup result;
    QByteArray output;
    QElapsedTimer timer;
    QObject::connect(&display, &QProcess::readyReadStandardOutput, [&] {
        output += display.readAllStandardOutput();
        if (result.wallMs < 0 && output.contains("queue-frame "))
            result.wallMs = timer.nsecsElapsed() / 1e6;
    });
    timer.start();
    display.start(QStringLiteral(VX4_APP_EXE), {});
    if (!BenchFigures::spinUntil([&] { return display.state() == QProcess::NotRunning; }, 90000)) {
        display.kill();
        display.waitForFinished();
    }
    output += display.readAllStandardOutput();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("queue-frame ms=(\\d+) peak-rss-kb=(\\d+)"))
            .match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        qWarning().noquote() << "no frame reported; exit" << display.exitCode()
                             << QString::fromUtf8(display.readAllStandardError()).right(2000);
        return {};
    }
    result.peakMb = match.captured(2).toDouble() / 1024.0;
    return result;
}
}

// Start-up of the display, offscreen, to the queue page's first frame: on a
// busy point's database, next to the same start on a new, empty one.
class BenchQueueStartup : public QObject
{
    Q_OBJECT
private slots:
    void startupToTheQueue()
    {
        QTemporaryDir busy;
        QTemporaryDir empty;
        QVERIFY(prepareBusyPoint(busy.path()));

        QList<double> busyFirst, emptyFirst;
        double busyPeak = 0;
        double emptyPeak = 0;
        for (int run = 0; run < StartupRuns; ++run) {
            const Startup fresh = start(empty.path());
            const Startup first = start(busy.path());
            QVERIFY(fresh.wallMs >= 0 && first.wallMs >= 0);
            emptyFirst << fresh.wallMs;
            busyFirst << first.wallMs;
            emptyPeak = qMax(emptyPeak, fresh.peakMb);
            busyPeak = qMax(busyPeak, first.peakMb);
        }
        const double reference = BenchFigures::median(emptyFirst);
        BenchFigures::print(
            QStringLiteral("3. start-up to the queue's first frame, median of %1: ").arg(StartupRuns)
            + BenchFigures::compare(BenchFigures::median(busyFirst), reference, QStringLiteral("ms"),
                                    QStringLiteral("< 2000 ms"))
            + QStringLiteral(" -- reference: the same start on a new, empty database"));
        BenchFigures::print(QStringLiteral("3b. peak memory at that frame: ")
                            + BenchFigures::compare(busyPeak, emptyPeak, QStringLiteral("MB"),
                                                    QStringLiteral("< 250 MB")));
    }
};

VX4_REGISTER_TEST(BenchQueueStartup)

#include "tst_queuestartup.moc"
