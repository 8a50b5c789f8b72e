// Starts the application core the way the display does, with the command
// line it is given, and reports the pool size the core leaves behind. The
// core's own lines reach standard output through its log service.
//     appcore_probe <pool threads> [application arguments...]
#include "appcore/appcore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <cstdio>

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("appcore-probe"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));

    QThreadPool::globalInstance()->setMaxThreadCount(QString::fromLocal8Bit(argv[1]).toInt());
    {
        AppCore core;
        std::printf("probe threads=%d\n", QThreadPool::globalInstance()->maxThreadCount());
        std::fflush(stdout);
    }
    return 0;
}
