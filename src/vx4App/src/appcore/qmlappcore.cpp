#include "qmlappcore.h"

#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "shared/viewmodelbase.h"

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

QObject *QmlAppCore::syncDBService() const
{
    return services().backSyncDBService;
}

QObject *QmlAppCore::localSyncDBService() const
{
    return services().localSyncDBService;
}

void QmlAppCore::registerQmlTypes()
{
    static const char *const uri = "vx4App";
    qmlRegisterSingletonType<QmlAppCore>(uri, 1, 0, "AppCore", &QmlAppCore::create);
    // Reached through AppCore's properties only; QML cannot create them.
    // (The page classes share their names with the module's page documents,
    // so they stay anonymous.)
    qmlRegisterAnonymousType<QmlAppEnv>(uri, 1);
    qmlRegisterAnonymousType<IPage>(uri, 1);
    qmlRegisterAnonymousType<AuthPage>(uri, 1);
    qmlRegisterAnonymousType<OrdersPage>(uri, 1);
    qmlRegisterAnonymousType<SettingsPage>(uri, 1);
    qmlRegisterAnonymousType<FilterOrderModel>(uri, 1);
    qmlRegisterAnonymousType<PromoImagesModel>(uri, 1);
    qmlRegisterAnonymousType<ViewModelBase>(uri, 1);
    qmlRegisterAnonymousType<UiSettingsModel>(uri, 1);
}
