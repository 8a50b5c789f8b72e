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
// Or starts the point database service alone and is killed (SIGKILL) at the
// first line of the salvage of a file it set aside, the point's domain
// carried over: after the new schema is committed, before the journal rows
// come over.
//     appcore_probe killed-before-salvage
#include "appcore/appcore.h"
#include "appcore/damagerestart.h"
#include "services/db/dbservice.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"
#include "shared/startcommandline.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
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

void dieAtSalvage(const QString &message, const char *, const char *, int, int)
{
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);
    if (message.startsWith(QLatin1String("[DB] op=open status=salvaged")))
        ::raise(SIGKILL);
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "relaunch") == 0)
        return relaunchProbe(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("appcore-probe"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));

    if (qstrcmp(argv[1], "killed-before-salvage") == 0) {
        setLogHandler(dieAtSalvage);
        DBService service;
        service.run();
        return 0; // nothing was salvaged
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
