// Test-only remote control of the display, linked into vx4AppAutomated (the
// display built for the end-to-end test) and never into vx4App.
//
// When the environment names a socket in VX4_AUTOMATION_SOCKET, the program
// listens there (a local socket) for one JSON request per line and answers
// each with one JSON line, on the GUI thread:
//   {"cmd":"state"}                     -> {"page": objectName of the shown page,
//                                           "busy": while pages change over,
//                                           "width","height","fullScreen","screen"}
//   {"cmd":"click","item":"<name>"}     -> left click in the middle of the visible
//                                          item of that objectName
//   {"cmd":"keys","text":"demo"}        -> types the (ASCII) text into the focused item
//   {"cmd":"property","item":"<name>","name":"text"}
//                                       -> {"value": that property of the visible item}
//   {"cmd":"set","item":"<name>","name":"tickInterval","value":...}
//                                       -> sets that property of the item of that
//                                          objectName, shown or not
//   {"cmd":"orders"}                    -> {"preparing":[...],"ready":[...]}: the rows
//                                          of the queue's two panels, by role name
//   {"cmd":"screenshot","path":"..."}   -> saves the window as a PNG
//   {"cmd":"quit"}                      -> quits the application as its own exit does
// Every answer has "ok" (false with "error" when the request failed). Clicks
// and keys go through the window's event delivery, as a user's would.

#include "appcore/qmlappcore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

QQuickWindow *mainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

QQuickItem *visibleItem(QQuickWindow *window, const QString &name)
{
    const QList<QQuickItem *> items = window->findChildren<QQuickItem *>(name);
    for (QQuickItem *item : items) {
        if (item->isVisible() && item->window() == window)
            return item;
    }
    return nullptr;
}

QJsonArray rowsOf(const QAbstractItemModel *model)
{
    QJsonArray rows;
    const QHash<int, QByteArray> roles = model->roleNames();
    for (int row = 0; row < model->rowCount(); ++row) {
        QJsonObject object;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            object.insert(QString::fromUtf8(it.value()),
                          QJsonValue::fromVariant(model->index(row, 0).data(it.key())));
        rows.append(object);
    }
    return rows;
}

QJsonObject failure(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

class AutomationHook : public QObject
{
public:
    explicit AutomationHook(const QString &socketName, QObject *parent) : QObject(parent)
    {
        QLocalServer::removeServer(socketName);
        if (!m_server.listen(socketName)) {
            qWarning("automation hook: cannot listen on %s", qPrintable(socketName));
            return;
        }
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void serve(QLocalSocket *socket)
    {
        QPointer<QLocalSocket> alive(socket);
        while (alive && socket->canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
            QJsonObject answer = handle(request);
            if (!answer.contains(QLatin1String("ok")))
                answer.insert(QStringLiteral("ok"), true);
            if (!alive)
                return;
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    QJsonObject handle(const QJsonObject &request)
    {
        const QString cmd = request.value(QLatin1String("cmd")).toString();
        if (cmd == QLatin1String("quit")) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return {};
        }
        if (cmd == QLatin1String("orders"))
            return orders();
        QQuickWindow *window = mainWindow();
        if (!window)
            return failure(QStringLiteral("no window"));
        if (cmd == QLatin1String("state"))
            return state(window);
        if (cmd == QLatin1String("click")) {
            const QString name = request.value(QLatin1String("item")).toString();
            QQuickItem *item = visibleItem(window, name);
            if (!item)
                return failure(QStringLiteral("no visible item ") + name);
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            return {};
        }
        if (cmd == QLatin1String("property")) {
            const QString name = request.value(QLatin1String("item")).toString();
            QQuickItem *item = visibleItem(window, name);
            if (!item)
                return failure(QStringLiteral("no visible item ") + name);
            const QByteArray property = request.value(QLatin1String("name")).toString().toUtf8();
            return {{QStringLiteral("value"), QJsonValue::fromVariant(item->property(property))}};
        }
        if (cmd == QLatin1String("set")) {
            const QString name = request.value(QLatin1String("item")).toString();
            QQuickItem *item = window->findChild<QQuickItem *>(name);
            if (!item)
                return failure(QStringLiteral("no item ") + name);
            const QByteArray property = request.value(QLatin1String("name")).toString().toUtf8();
            if (!item->setProperty(property, request.value(QLatin1String("value")).toVariant()))
                return failure(QStringLiteral("cannot set ") + QString::fromUtf8(property));
            return {};
        }
        if (cmd == QLatin1String("keys")) {
            const QString text = request.value(QLatin1String("text")).toString();
            for (const QChar c : text) {
                if (c.unicode() > 0x7f)
                    return failure(QStringLiteral("only ASCII keys: ") + text);
                QTest::keyClick(window, char(c.unicode()));
            }
            return {};
        }
        if (cmd == QLatin1String("screenshot")) {
            const QString path = request.value(QLatin1String("path")).toString();
            const QImage image = window->grabWindow();
            if (image.isNull() || !image.save(path, "PNG"))
                return failure(QStringLiteral("cannot save ") + path);
            return {{QStringLiteral("width"), image.width()},
                    {QStringLiteral("height"), image.height()}};
        }
        return failure(QStringLiteral("unknown command ") + cmd);
    }

    static QJsonObject state(QQuickWindow *window)
    {
        QString page;
        bool busy = false;
        if (QObject *stack = window->findChild<QObject *>(QStringLiteral("pageStack"))) {
            if (auto *current = stack->property("currentItem").value<QQuickItem *>())
                page = current->objectName();
            busy = stack->property("busy").toBool();
        }
        return {{QStringLiteral("page"), page},
                {QStringLiteral("busy"), busy},
                {QStringLiteral("width"), window->width()},
                {QStringLiteral("height"), window->height()},
                {QStringLiteral("fullScreen"), window->visibility() == QWindow::FullScreen},
                {QStringLiteral("screen"), window->screen() ? window->screen()->name() : QString()}};
    }

    static QJsonObject orders()
    {
        QmlAppCore *core = QmlAppCore::instance();
        if (!core)
            return failure(QStringLiteral("no core"));
        return {{QStringLiteral("preparing"), rowsOf(core->ordersPage()->preparingOrdersModel())},
                {QStringLiteral("ready"), rowsOf(core->ordersPage()->readyOrdersModel())}};
    }

    QLocalServer m_server;
};

void installAutomationHook()
{
    const QString socketName = qEnvironmentVariable("VX4_AUTOMATION_SOCKET");
    if (socketName.isEmpty())
        return;
    // Listens once the event loop runs: while the application object is
    // still being built, its event dispatcher may not be there yet.
    QCoreApplication *app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app, [socketName, app] { new AutomationHook(socketName, app); }, Qt::QueuedConnection);
}
}

// Runs while main() creates the application object.
Q_COREAPP_STARTUP_FUNCTION(installAutomationHook)
