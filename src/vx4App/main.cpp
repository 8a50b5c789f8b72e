#include "appcore/cachingnetworkaccessmanagerfactory.h"
#include "appcore/qmlappcore.h"
#include "qmlbootstrap.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(vx4AppPlugin)

int main(int argc, char *argv[])
{
    // Widgets, not only Gui: a failed database migration is reported in a
    // message box before any QML runs.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VELTRANIX"));
    QApplication::setOrganizationDomain(QStringLiteral("veltranix.example"));
    QApplication::setApplicationName(QStringLiteral("VELTRANIX QUEUE"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.2"));
    // Read back by the environment as text.
    app.setProperty("VERSION_CODE", QStringLiteral("85"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("qu"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("queue"));

    QmlBootstrap::prepareApplication();
    QQmlApplicationEngine engine;
    QmlBootstrap::prepareEngine(&engine);
    CachingNetworkAccessManagerFactory networkFactory;
    engine.setNetworkAccessManagerFactory(&networkFactory);

    // Builds and starts the core (database, configuration) before any QML
    // binding can read the singleton.
    QmlAppCore::registerQmlTypes();
    new QmlAppCore(&app);

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/vx4App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;

    return app.exec();
}
