#pragma once

// The C++ types of the module `vx4App` 1.0 that live outside it (in the
// display's library and the core). Declared here, the module's type list
// describes them, so the QML compiler and the linter check every binding to
// their properties and signals, and the module registers them when it loads.
// Apart from `AppCore` they are anonymous: QML reaches them only through
// AppCore's properties and cannot create them. The page controllers share
// their names with the module's page documents, which those names keep
// meaning in QML.

#include "appcore/qmlappcore.h"
#include "appcore/qmlappenv.h"
#include "pages/authpage/authpage.h"
#include "pages/ipage.h"
#include "pages/orderspage/models/filterordermodel.h"
#include "pages/orderspage/models/promoimagesmodel.h"
#include "pages/orderspage/orderspage.h"
#include "pages/settingspage/settingspage.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "settings/uisettingsmodel.h"
#include "shared/viewmodelbase.h"

#include <QtQml/qqml.h>

// The singleton `AppCore`: the instance main made, never one of QML's own.
struct QueueCoreQmlType
{
    Q_GADGET
    QML_FOREIGN(QmlAppCore)
    QML_NAMED_ELEMENT(AppCore)
    QML_SINGLETON
public:
    static QmlAppCore *create(QQmlEngine *qml, QJSEngine *js) { return QmlAppCore::create(qml, js); }
};

struct CoreAppQmlType
{
    Q_GADGET
    QML_FOREIGN(AppCore)
    QML_ANONYMOUS
};

struct CoreInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(IAppCore)
    QML_ANONYMOUS
};

struct EnvironmentQmlType
{
    Q_GADGET
    QML_FOREIGN(AppEnv)
    QML_ANONYMOUS
};

struct BackSyncQmlType
{
    Q_GADGET
    QML_FOREIGN(BackSyncDBService)
    QML_ANONYMOUS
};

struct SyncInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(ISyncDBService)
    QML_ANONYMOUS
};

struct LocalSyncInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(ILocalSyncDbService)
    QML_ANONYMOUS
};

struct LocalSyncServiceQmlType
{
    Q_GADGET
    QML_FOREIGN(LocalSyncDBService)
    QML_ANONYMOUS
};

struct LocalDeviceModelQmlType
{
    Q_GADGET
    QML_FOREIGN(LocalDeviceModel)
    QML_ANONYMOUS
};

struct ServiceInterfaceQmlType
{
    Q_GADGET
    QML_FOREIGN(IService)
    QML_ANONYMOUS
};

struct QueueEnvironmentQmlType
{
    Q_GADGET
    QML_FOREIGN(QmlAppEnv)
    QML_ANONYMOUS
};

struct QueuePageQmlType
{
    Q_GADGET
    QML_FOREIGN(IPage)
    QML_ANONYMOUS
};

struct QueueAuthPageQmlType
{
    Q_GADGET
    QML_FOREIGN(AuthPage)
    QML_ANONYMOUS
};

struct QueueOrdersPageQmlType
{
    Q_GADGET
    QML_FOREIGN(OrdersPage)
    QML_ANONYMOUS
};

struct QueueSettingsPageQmlType
{
    Q_GADGET
    QML_FOREIGN(SettingsPage)
    QML_ANONYMOUS
};

struct QueueFilterOrdersQmlType
{
    Q_GADGET
    QML_FOREIGN(FilterOrderModel)
    QML_ANONYMOUS
};

struct QueuePromoImagesQmlType
{
    Q_GADGET
    QML_FOREIGN(PromoImagesModel)
    QML_ANONYMOUS
};

struct QueueUiSettingsQmlType
{
    Q_GADGET
    QML_FOREIGN(UiSettingsModel)
    QML_ANONYMOUS
};

struct QueueViewModelQmlType
{
    Q_GADGET
    QML_FOREIGN(ViewModelBase)
    QML_ANONYMOUS
};
