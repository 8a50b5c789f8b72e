#pragma once

#include "appcore/appcore.h"
#include "appcore/qmlappenv.h"
#include "pages/authpage/authpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/settingspage/settingspage.h"

class QJSEngine;
class QQmlEngine;

// The application core as QML's singleton `AppCore`: the core plus what only
// the queue display needs, its environment view and its page controllers.
class QmlAppCore : public AppCore
{
    Q_OBJECT
    Q_PROPERTY(QmlAppEnv *qmlEnv READ qmlEnv CONSTANT)
    Q_PROPERTY(AppEnv *env READ env CONSTANT)
    Q_PROPERTY(BackSyncDBService *syncDBService READ syncDBService CONSTANT)
    Q_PROPERTY(LocalSyncDBService *localSyncDBService READ localSyncDBService CONSTANT)
    Q_PROPERTY(AuthPage *authPage READ authPage CONSTANT)
    Q_PROPERTY(OrdersPage *ordersPage READ ordersPage CONSTANT)
    Q_PROPERTY(SettingsPage *settingspage READ settingsPage CONSTANT)
public:
    explicit QmlAppCore(QObject *parent = nullptr);
    ~QmlAppCore() override;

    // The one instance, made by main before any QML is loaded.
    static QmlAppCore *instance();
    // QML's singleton provider (the module registers it as `AppCore`, see
    // qmlforeigntypes.h): hands out the instance and keeps the engine from
    // ever deleting it.
    static QmlAppCore *create(QQmlEngine *, QJSEngine *);

    QmlAppEnv *qmlEnv() { return &m_qmlEnv; }
    BackSyncDBService *syncDBService() const;
    LocalSyncDBService *localSyncDBService() const;
    AuthPage *authPage() { return &m_authPage; }
    OrdersPage *ordersPage() { return &m_ordersPage; }
    SettingsPage *settingsPage() { return &m_settingsPage; }

private:
    QmlAppEnv m_qmlEnv;
    AuthPage m_authPage;
    OrdersPage m_ordersPage;
    SettingsPage m_settingsPage;
};
