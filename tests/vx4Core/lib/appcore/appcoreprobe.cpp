// Starts the application core the way the display does, with the command
// line it is given, and reports the pool size the core leaves behind. The
// core's own lines reach standard output through its log service.
//     appcore_probe <pool threads> [application arguments...]
// Or restarts itself as the display does after its database was marked
// damaged, in a GUI application (which takes Qt's own options out of argv),
// printing "probe start:" and its command line as given at each start; the
// second start ends at once. With VX4_PROBE_REMOVE_SELF set, the first start
// deletes its own program first, so the restart cannot start it.
//     appcore_probe relaunch [arguments...]
// Or starts the core and, while its members are destroyed (the API service,
// built after the log service, goes first), logs <lines> info lines
// "probe closing <n>".
//     appcore_probe closing-lines <lines>
// Or the same with the core owned by a GUI application, as the display's
// main() owns it: the core goes after the application (and its global
// thread pool); a Qt warning "probe closing warning" is logged too.
//     appcore_probe closing-lines <lines> owned
// Or a log writer alone, owned by a child of a GUI application, that writes
// <lines> lines "probe closing <n>" in the child's destructor.
//     appcore_probe writer-closing <lines>
// Or, once its application has ended (and the global thread pool with it),
// hands work to the pool the ways the core does, stops what waits for such
// work and prints "probe after end done".
//     appcore_probe after-end
// Or starts the point database service alone, printing its lines, and is
// killed (SIGKILL) at the first line that starts with <line> (a line that
// never comes: the start ends normally).
// A connection of its own keeps the file open from before the start, so its
// log stays beside it.
//     appcore_probe killed-at <line>
#include "appcore/appcore.h"
#include "services/crashdump/crashdumpwriter.h"
#include "services/logs/logwriter.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "shared/memorytuning.h"
#include "appcore/damagerestart.h"
#include "services/db/dbservice.h"
#include "shared/datapaths.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"
#include "shared/startcommandline.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {
int relaunchProbe(int argc, char **argv)
{
    StartCommandLine::keep(argc, argv);
    QByteArray given;
    for (int i = 1; i < argc; ++i)
        given += QByteArray(" ") + argv[i];
    std::printf("probe start:%s\n", given.constData());
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("VX4_PROBE_RESTARTED")) {
        QGuiApplication app(argc, argv); // dies here without its platform
        return 0;
    }
    qputenv("VX4_PROBE_RESTARTED", "1");
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        QTemporaryDir data;
        const QString path = data.filePath(QStringLiteral("point.db"));
        QFile mark(DbDamageMark::markPath(path));
        if (!mark.open(QIODevice::WriteOnly) || mark.write("malformed") < 0)
            return 2;
        mark.close();
        if (qEnvironmentVariableIsSet("VX4_PROBE_REMOVE_SELF"))
            QFile::remove(QCoreApplication::applicationFilePath());
        DamageRestart restart([] { return false; });
        restart.setDelays(10, 10);
        restart.onDamageMarked(path);
        code = app.exec();
    }
    return DamageRestart::relaunchIfRequested(code);
}

// Writes its lines as it goes, before its writer goes.
class ClosingWriter : public QObject
{
public:
    ClosingWriter(int lines, QObject *parent) : QObject(parent), m_lines(lines) { m_writer.start(); }
    ~ClosingWriter() override
    {
        for (int n = 0; n < m_lines; ++n)
            m_writer.write(QStringLiteral("probe closing %1").arg(n), QStringLiteral("appcoreprobe.cpp"),
                           QStringLiteral("ClosingWriter::~ClosingWriter"), __LINE__, 1);
    }

private:
    LogWriter m_writer;
    int m_lines;
};

// Sets the names that fix the data folder.
void nameApplication(QCoreApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("appcore-probe"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));
}

// The objects it owns go once the application has ended, as the display's
// own core does.
int ownedByTheApplication(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    nameApplication(app);
    const int lines = QString::fromLocal8Bit(argv[2]).toInt();
    if (qstrcmp(argv[1], "writer-closing") == 0) {
        new ClosingWriter(lines, &app);
    } else {
        auto *core = new AppCore(&app);
        QObject::connect(core->services().apiService, &QObject::destroyed, [lines] {
            for (int n = 0; n < lines; ++n)
                VX_INFO("probe closing " << n);
            qWarning("probe closing warning");
        });
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = app.exec();
    std::printf("probe application ends\n");
    std::fflush(stdout);
    return code;
}

QString g_killedAt;

int afterTheApplicationsEnd(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        QThreadPool::globalInstance()->start([] {});
    }
    MemoryTuning::returnFreedSoon();
    CrashDumpWriter::guardPool(QThreadPool::globalInstance());
    {
        const ReceivedWriteTurn turn;
    }
    {
        EntitiesUpdater updater(nullptr, nullptr);
        const QFuture<void> job = updater.update(QJsonObject());
        std::printf("probe after end job %s\n", job.isCanceled() ? "cancelled" : "handed on");
    }
    std::printf("probe after end done\n");
    std::fflush(stdout);
    return 0;
}

void dieAtLine(const QString &message, const char *, const char *, int, int)
{
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);
    if (message.startsWith(g_killedAt))
        ::raise(SIGKILL);
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "relaunch") == 0)
        return relaunchProbe(argc, argv);
    if (qstrcmp(argv[1], "after-end") == 0)
        return afterTheApplicationsEnd(argc, argv);
    if (qstrcmp(argv[1], "writer-closing") == 0
        || (qstrcmp(argv[1], "closing-lines") == 0 && argc > 3 && qstrcmp(argv[3], "owned") == 0))
        return ownedByTheApplication(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    nameApplication(app);

    if (qstrcmp(argv[1], "killed-at") == 0) {
        g_killedAt = QString::fromLocal8Bit(argv[2]);
        setLogHandler(dieAtLine);
        // A connection of its own reads the file first, as the pool's clones
        // do: the file's log and shared memory stay beside it while it is
        // set aside.
        QSqlDatabase clone = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe-clone"));
        clone.setDatabaseName(pointDbPath());
        if (QFileInfo::exists(pointDbPath()) && clone.open())
            QSqlQuery(clone).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        DBService service;
        service.run();
        return 0;
    }
    if (qstrcmp(argv[1], "closing-lines") == 0) {
        const int lines = QString::fromLocal8Bit(argv[2]).toInt();
        AppCore core;
        QObject::connect(core.services().apiService, &QObject::destroyed, [lines] {
            for (int n = 0; n < lines; ++n)
                VX_INFO("probe closing " << n);
        });
        return 0;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(QString::fromLocal8Bit(argv[1]).toInt());
    {
        AppCore core;
        std::printf("probe threads=%d\n", QThreadPool::globalInstance()->maxThreadCount());
        std::fflush(stdout);
    }
    return 0;
}
