#include "qmlbench.h"

#include "fakeappcore.h"
#include "qmlbootstrap.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(vx4AppPlugin)

namespace QmlBench {

void prepareApplication()
{
    QmlBootstrap::prepareApplication();
    static bool registered = false;
    if (!registered) {
        FakeAppCore::registerType();
        registered = true;
    }
}

void prepareEngine(QQmlEngine *engine)
{
    QmlBootstrap::prepareEngine(engine);
}

} // namespace QmlBench
