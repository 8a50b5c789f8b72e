#pragma once

#include "appcore/appapiserviceenv.h"
#include "appcore/appenv.h"
#include "appcore/damagerestart.h"
#include "appcore/appservices.h"
#include "appcore/iappcore.h"
#include "appcore/imasterlink.h"
#include "appcore/waitermasterlink.h"
#include "logic/logicservice.h"
#include "services/db/dbservice.h"
#include "services/devices/acquiringservice.h"
#include "services/devices/cashdrawservice.h"
#include "services/devices/codecheckservice.h"
#include "services/devices/deviceservice.h"
#include "services/devices/docsinboxegaisservice.h"
#include "services/devices/docsinboxmarkingservice.h"
#include "services/devices/fiscalkktservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/orderscreenappservice.h"
#include "services/devices/printservice.h"
#include "services/devices/scaleservice.h"
#include "services/devices/scanservice.h"
#include "services/env/envservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/logs/logservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/remotecontrol/remotecontrolservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/updater/updateterminalservice.h"
#include "services/useraccess/useraccessservice.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/recentmessagefilter.h"

#include <QJSValue>
#include <QPointer>
#include <QPromise>
#include <QSharedPointer>
#include <QTimer>
#include <QVariant>
#include <functional>

class IFlow;

// The one application core: owns the environment and every service, builds
// them in a fixed order, starts the database, configuration and access
// services while it is built and the rest on the first synchronisation,
// dispatches named flows and stops everything at quit. Lives on the GUI
// thread.
class AppCore : public IAppCore
{
    Q_OBJECT
public:
    // The quit's last exchange with the server (pull and push together)
    // ends this long after the quit began, however many rows wait and
    // however slowly the server answers; what it has not sent by then stays
    // journalled for the next start. The received batches' own time
    // (EntitiesUpdater::StopDeadlineMs) runs inside it.
    static constexpr int QuitServerDeadlineMs = 20000;

    explicit AppCore(QObject *parent = nullptr);
    ~AppCore() override;

    AppEnv *env() { return &m_env; }
    const AppServices &services() const { return m_services; }

    // The link to the master terminal that remote dispatch sends through;
    // without one (or while it is down) remote flows answer as a
    // disconnected master.
    void setMasterLink(IMasterLink *link);
    // How long a remote flow waits for the master's answer.
    void setRemoteTimeout(int milliseconds);

    // The flows that other terminals may run here; any other is refused.
    static const QSet<QString> &remoteFlowAllowList();

Q_SIGNALS:
    void error(QString title, QString message);
    void request(QString title, QString message, std::function<void(bool)> callback);

public Q_SLOTS:
    void sync();
    void pushDecimation(int type, QString messasge, bool force);
    void prepareQuit();
    void runRemoteDispatch(QString flowName, QJsonObject args,
                           QSharedPointer<QPromise<FlowResult>> promise);
    void run();
    void approveRequest(bool result, QVariant callback);
    void dispatch(QString name, QJsonObject args, QJSValue callback);
    QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args) override;
    void remoteDispatch(QString name, QJsonObject args, QJSValue cb);
    void remoteDispatch(QString name, QJsonObject args);

protected:
    virtual void startLogService();
    virtual void startServerSync();
    virtual void startLocalSync();
    // prepareQuit() stops every service of the record through here.
    virtual void stopService(IService *service);
    virtual bool isRemoteFlowAllowed(const QString &name) const;

    void requestBluetoothPermission();
    void requestLocationPermission();

private:
    struct RemoteRequest
    {
        QString name;
        QJsonObject args;
        QJSValue callback;
        QString requestId; // what the master's answer carries
    };

    void fillServices();
    void connectServices();
    void connectSyncService(ISyncDBService *service);
    void sendNextRemote();
    void onMasterAnswer(const QJsonObject &obj);
    void onRemoteTimeout();
    void answerDisconnected(const QJSValue &callback);

    // Members in construction order; each later service may use the
    // earlier ones.
    AppEnv m_env;
    VXAPI m_api;
    DBService m_dbService;
    ENVService m_envService;
    LogicService m_logicService;
    BackSyncDBService m_backSyncDBService;
    LocalSyncDBService m_localSyncDBService;
    WaiterSyncDBService m_waiterSyncDBService; // started by the waiter application only
    RotationDBService m_rotationDBService;
    LogService m_logService;
    AppApiServiceEnv m_apiEnv; // the API service's view of m_env
    VXApiService m_apiService;
    MathCoreService m_mathCoreService;
    UserAccessService m_userAccessService;
    BusinessAccessService m_businessAccessService;
    UpdateTerminalService m_updateTerminalService;
    ScanService m_scanService;
    RemoteControlService m_remoteControlService; // built, never started here
    CrashDumpService m_crashDumpService;
    Kkt::Service m_kktService;
    AcquiringService m_acquiringService;
    OrderScreenAppService m_orderScreenAppService;
    Printing::PrintService m_printService;
    DocsInBoxEgaisService m_docsInBoxEgaisService;
    DocsInBoxMarkingService m_docsInBoxMarkingService;
    CodeCheckService m_codeCheckService;
    FiscalKktService m_fiscalKktService;
    CashdrawService m_cashdrawService;
    ScaleService m_scaleService;
    DeviceService m_deviceService;
    MaxAgeCheckService m_maxAgeCheckService;
    AppServices m_services;
    RecentMessageFilter m_messageFilter;
    DamageRestart m_damageRestart;

    // Remote dispatch: one request at a time, so no request takes another's
    // answer; a request the master does not answer in time is answered as
    // by a disconnected master.
    QPointer<IMasterLink> m_masterLink;
    QList<RemoteRequest> m_remoteQueue;
    std::optional<RemoteRequest> m_remoteInFlight;
    QTimer m_remoteTimer;
    WaiterMasterLink m_waiterLink; // the default master link
};
