#include "qmlappcore.h"

#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"

#include <QQmlEngine>

namespace {
QmlAppCore *g_instance = nullptr;
}

QmlAppCore::QmlAppCore(QObject *parent)
    : AppCore(parent),
      m_qmlEnv(env()),
      m_authPage(env(), syncDBService()),
      m_ordersPage(env()),
      m_settingsPage(env())
{
    if (!g_instance)
        g_instance = this;
}

QmlAppCore::~QmlAppCore()
{
    if (g_instance == this)
        g_instance = nullptr;
}

QmlAppCore *QmlAppCore::instance()
{
    return g_instance;
}

QmlAppCore *QmlAppCore::create(QQmlEngine *, QJSEngine *)
{
    if (g_instance)
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

BackSyncDBService *QmlAppCore::syncDBService() const
{
    return services().backSyncDBService;
}

LocalSyncDBService *QmlAppCore::localSyncDBService() const
{
    return services().localSyncDBService;
}
