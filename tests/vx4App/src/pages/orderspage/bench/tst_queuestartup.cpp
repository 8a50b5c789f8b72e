#include "benchfigures.h"
#include "busypointdb.h"
#include "testdb.h"
#include "testrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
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

    // What reading every page of the busy point's file costs, as a start-up
    // check of damaged pages would; next to one scan of its largest table.
    void quickCheckOfTheBusyPoint()
    {
        QTemporaryDir busy;
        QVERIFY(prepareBusyPoint(busy.path()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dataFolder(busy.path()) + QStringLiteral("/point.db"));
        QVERIFY(db.open());
        const auto timed = [&db](const QString &sql) {
            QElapsedTimer timer;
            timer.start();
            QSqlQuery query(db);
            const bool ran = query.exec(sql) && query.next();
            const double ms = timer.nsecsElapsed() / 1e6;
            return ran ? ms : -1.0;
        };
        QList<double> check, scan;
        qint64 fileBytes = QFileInfo(db.databaseName()).size();
        for (int run = 0; run < StartupRuns; ++run) {
            check << timed(QStringLiteral("PRAGMA quick_check"));
            scan << timed(QStringLiteral("SELECT count(*), sum(length(uuid)) FROM receipt_item"));
            QVERIFY(check.last() >= 0 && scan.last() >= 0);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        BenchFigures::print(
            QStringLiteral("3c. PRAGMA quick_check of the busy point (%1 MB), median of %2: ")
                .arg(fileBytes / (1024 * 1024))
                .arg(StartupRuns)
            + BenchFigures::compare(BenchFigures::median(check), BenchFigures::median(scan),
                                    QStringLiteral("ms"), QStringLiteral("< 100 ms at start-up"))
            + QStringLiteral(" -- reference: one scan of receipt_item"));
    }
};

VX4_REGISTER_TEST(BenchQueueStartup)

#include "tst_queuestartup.moc"
