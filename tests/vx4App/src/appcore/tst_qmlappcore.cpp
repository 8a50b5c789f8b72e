#include "appcore/qmlappcore.h"
#include "displayprocess.h"
#include "patience.h"
#include "services/syncdb/localsyncdbservice.h"
#include "qmlbootstrap.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(vx4AppPlugin)

class TestQmlAppCore : public QObject
{
    Q_OBJECT
private slots:
    // The window's first page reads the singleton, which stays the one main
    // made, whoever asks and however often.
    void windowShowsTheAuthorisationPage()
    {
        TempDataDir data;
        QmlBootstrap::prepareApplication();
        auto *core = new QmlAppCore(qApp);
        QCOMPARE(QmlAppCore::instance(), core);
        QPointer<QmlAppCore> alive(core);
        {
            QQmlApplicationEngine engine;
            QmlBootstrap::prepareEngine(&engine);
            engine.load(QUrl(QStringLiteral("qrc:/vx4App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            auto *page = window->findChild<QQuickItem *>(QStringLiteral("domainAuthPage"));
            QVERIFY(page);
            QTRY_VERIFY(page->isVisible());

            QObject *first = engine.singletonInstance<QmlAppCore *>(
                qmlTypeId("vx4App", 1, 0, "AppCore"));
            QCOMPARE(first, core);
            const QMetaObject *meta = core->metaObject();
            QVERIFY(meta->indexOfProperty("settingspage") >= 0);
            QCOMPARE(meta->indexOfProperty("settingsPage"), -1);

            if (const QByteArray dir = qgetenv("VX4_SCREENSHOT_DIR"); !dir.isEmpty())
                window->grabWindow().save(QString::fromLocal8Bit(dir) + QStringLiteral("/start.png"));
        }
        QVERIFY(alive); // the engine never deletes the singleton
        delete core;
    }

    // QML sees the local sync service as what it is: its state and its
    // terminals, not only the interface's members.
    void qmlSeesTheLocalSyncService()
    {
        TempDataDir data;
        QmlBootstrap::prepareApplication();
        QmlAppCore core;
        const QMetaObject *meta = core.metaObject();
        const QMetaProperty property = meta->property(meta->indexOfProperty("localSyncDBService"));
        QCOMPARE(property.metaType(), QMetaType::fromType<LocalSyncDBService *>());

        QQmlApplicationEngine engine;
        QmlBootstrap::prepareEngine(&engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import vx4App
            QtObject {
                property bool enable: AppCore.localSyncDBService.enable
                property string type: AppCore.localSyncDBService.type
                property QtObject devices: AppCore.localSyncDBService.deviceModel
            })", QUrl());
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("enable").toBool(), true);
        QCOMPARE(probe->property("type").toString(), QStringLiteral("websocket"));
        QCOMPARE(probe->property("devices").value<QObject *>(), core.localSyncDBService()->deviceModel());
    }

    // The program itself, offscreen with a fresh data folder: it builds the
    // databases, logs its start and keeps running with its window.
    void programStartsOnAFreshMachine()
    {
        QTemporaryDir home;
        QProcess app;
        prepareDisplayProcess(app, home.path());
        app.start(QStringLiteral(VX4_APP_PROGRAM), {});
        QVERIFY(app.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("[APPCORE] op=start app=queue"), kEventPatienceMs);
        QTest::qWait(500);
        out += app.readAllStandardOutput();
        const QByteArray err = app.readAllStandardError();
        QVERIFY2(app.state() == QProcess::Running, err.constData());
        QVERIFY2(!err.contains("failed to load component"), err.constData());

        const QString data = home.filePath(QStringLiteral(".local/share/VELTRANIX/VELTRANIX QUEUE"));
        QVERIFY(QFile::exists(data + QStringLiteral("/point.db")));
        QVERIFY(QFile::exists(data + QStringLiteral("/logs.db")));
        app.terminate();
        QVERIFY(app.waitForFinished(kEventPatienceMs));
    }

    // The window's document cannot be made: here the graphical effects it
    // uses are shadowed by a module without types, as a broken install would
    // leave them. The program ends at once with -1 (255 as the system
    // reports it), and does not crash.
    void brokenMainDocumentEndsWithMinusOne()
    {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("imports/Qt5Compat/GraphicalEffects"));
        QFile qmldir(home.filePath(QStringLiteral("imports/Qt5Compat/GraphicalEffects/qmldir")));
        QVERIFY(qmldir.open(QIODevice::WriteOnly));
        qmldir.write("module Qt5Compat.GraphicalEffects\n");
        qmldir.close();

        QProcess app;
        prepareDisplayProcess(app, home.path());
        QProcessEnvironment env = app.processEnvironment();
        env.insert(QStringLiteral("QML_IMPORT_PATH"), home.filePath(QStringLiteral("imports")));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VX4_APP_PROGRAM), {});
        QVERIFY(app.waitForFinished(kEventPatienceMs));
        const QByteArray out = app.readAll();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 255, out.constData());
        QVERIFY2(out.contains("failed to load component"), out.constData());
    }
};

VX4_REGISTER_TEST(TestQmlAppCore)
#include "tst_qmlappcore.moc"
