// Renders a preview scene to a PNG. A scene is a QML document whose root is
// an ApplicationWindow showing controls or a page with fake data.
#include "qmlbench.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace {

bool g_warned = false;
QtMessageHandler g_previousHandler = nullptr;

void noteWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warned = true;
    g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a QML preview scene to a PNG."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."),
                                        QStringLiteral("WxH"), QStringLiteral("1920x1080"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Milliseconds to wait before the picture."),
                                         QStringLiteral("ms"), QStringLiteral("600"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("Palette: dark or light."),
                                         QStringLiteral("name"), QStringLiteral("dark"));
    const QCommandLineOption strictOption(QStringLiteral("strict"),
                                          QStringLiteral("Fail when anything logs a warning."));
    parser.addOptions({sizeOption, delayOption, themeOption, strictOption});
    parser.addPositionalArgument(QStringLiteral("scene"), QStringLiteral("The scene document."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG to write."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        parser.showHelp(2);
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    if (width <= 0 || height <= 0)
        parser.showHelp(2);

    g_previousHandler = qInstallMessageHandler(noteWarnings);
    QmlBench::prepareApplication();
    QQmlEngine engine;
    QmlBench::prepareEngine(&engine);

    // The palette is chosen before the scene exists, so everything starts in it.
    QQmlComponent palette(&engine);
    palette.setData("import QtQml\nimport vx4App\nQtObject { property string name\n"
                    "Component.onCompleted: Theme.theme = name }",
                    QUrl());
    delete palette.createWithInitialProperties({{QStringLiteral("name"), parser.value(themeOption)}});

    QQmlComponent component(&engine, QUrl::fromLocalFile(args.at(0)));
    QObject *root = component.create();
    if (!root) {
        qCritical().noquote() << component.errorString();
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        qCritical("The scene's root must be a window (ApplicationWindow).");
        return 1;
    }
    window->resize(width, height);
    window->show();

    int code = 0;
    QTimer::singleShot(parser.value(delayOption).toInt(), &app, [&] {
        const QImage picture = window->grabWindow();
        if (picture.isNull() || !picture.save(args.at(1))) {
            qCritical("Could not write %s", qPrintable(args.at(1)));
            code = 1;
        } else if (parser.isSet(strictOption) && g_warned) {
            qCritical("The scene logged warnings.");
            code = 1;
        }
        app.quit();
    });
    app.exec();
    delete root;
    return code;
}
