// The main of every Qt Quick Test program (see vx4_add_qml_tests): runs the
// tst_*.qml files of one folder against the `vx4App` module with the fake
// AppCore. Every document sees `eventPatienceMs`, the shared patience its
// tryCompare/tryVerify/waitForRendering give an awaited event.
#include "patience.h"
#include "qmlbench.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { QmlBench::prepareApplication(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlBench::prepareEngine(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("eventPatienceMs"), kEventPatienceMs);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(vx4qml, QmlTestSetup)

#include "qmltestmain.moc"
