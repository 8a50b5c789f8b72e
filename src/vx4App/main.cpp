#include "appcore/cachingnetworkaccessmanagerfactory.h"
#include "appcore/damagerestart.h"
#include "appcore/displayoptions.h"
#include "appcore/qmlappcore.h"
#include "qmlbootstrap.h"
#include "services/crashdump/crashdumpwriter.h"
#include "shared/memorytuning.h"
#include "shared/startcommandline.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

Q_IMPORT_QML_PLUGIN(vx4AppPlugin)

namespace {
// Start-up measurement for scripts/bench.sh. With VX4_BENCH_QUEUE_FRAME set the
// window opens the queue page at once, without the sign-in, loading and setup
// pages that wait for the server and a person, prints the time since main()
// and the peak memory at the queue page's first frame, and quits.
void benchQueueFrame(QQuickWindow *window, const QElapsedTimer &sinceMain)
{
    QQmlExpression(qmlContext(window), window, QStringLiteral("_stack.push(_ordersPage)")).evaluate();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceMain] {
        long peakKb = -1;
#ifdef Q_OS_UNIX
        rusage usage{};
        if (getrusage(RUSAGE_SELF, &usage) == 0)
            peakKb = usage.ru_maxrss;
#endif
        std::printf("queue-frame ms=%lld peak-rss-kb=%ld\n", sinceMain.elapsed(), peakKb);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(60000, window, [] { QCoreApplication::exit(3); });
}

void nameApplication()
{
    QApplication::setOrganizationName(QStringLiteral("VELTRANIX"));
    QApplication::setOrganizationDomain(QStringLiteral("veltranix.example"));
    QApplication::setApplicationName(QStringLiteral("VELTRANIX QUEUE"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.2"));
}

// Prints the options and touches nothing else: no window, data folder,
// database or network.
int printHelp(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    nameApplication();
    std::fputs(qPrintable(DisplayOptions::helpText()), stdout);
    std::fflush(stdout);
    return 0;
}

int runDisplay(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    MemoryTuning::returnLargeBlocks();
    QApplication app(argc, argv);
    nameApplication();
    // Read back by the environment as text.
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));
    // Once the names fix the data folder, so a crash from here on leaves a
    // report for the next start.
    CrashDumpWriter::install();

    QmlBootstrap::prepareApplication();
    QQmlApplicationEngine engine;
    QmlBootstrap::prepareEngine(&engine);
    CachingNetworkAccessManagerFactory networkFactory;
    engine.setNetworkAccessManagerFactory(&networkFactory);

    // Builds and starts the core (database, configuration) before any QML
    // binding can read the singleton.
    new QmlAppCore(&app);

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/vx4App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;
    if (qEnvironmentVariableIsSet("VX4_BENCH_QUEUE_FRAME")) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()))
            benchQueueFrame(window, sinceMain);
    }

    return app.exec();
}
}

int main(int argc, char *argv[])
{
    // Before QApplication takes its own options out of argv: a restart
    // starts the program with the command line as given.
    StartCommandLine::keep(argc, argv);
    if (DisplayOptions::asksForHelp(StartCommandLine::arguments()))
        return printHelp(argc, argv);
    const int code = runDisplay(argc, argv);
    // The application and its databases are closed by now.
    return DamageRestart::relaunchIfRequested(code);
}
