#include "qmlbench.h"

#include "fakeappcore.h"
#include "qmlbootstrap.h"

#include <QQmlEngine>
#include <QtGlobal>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(vx4AppPlugin)

namespace QmlBench {

void prepareApplication()
{
    // The module's documents are compiled ahead of time against the real
    // AppCore's types, and a compiled binding that takes a whole controller
    // (`AppCore.ordersPage`) checks that it is one. The fake's objects only
    // look like the real ones, so here the documents are compiled from their
    // sources when loaded, and every lookup goes by name. The types are
    // checked where the real objects are: by the QML compiler in the build,
    // the lint test, and the end-to-end test running the compiled documents.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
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
