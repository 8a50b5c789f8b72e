#include "appcore.h"

#include "appcore/flowargstext.h"
#include "appcore/futureoutcome.h"
#include "appcore/permissions.h"
#include "flows/flowframe.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "models/syncmodel.h"
#include "services/crashdump/crashdumpwriter.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QThreadPool>
#include <memory>

namespace {
constexpr int kMaxPushLength = 4096;
constexpr int kMessageWindowSeconds = 300;
constexpr int kDefaultRemoteTimeoutMs = 30000;

// The JSON object as the debug stream writes one, with secrets masked and
// the text cut like the dispatch line.
QByteArray jsonObjectText(const QJsonObject &args)
{
    return QByteArrayLiteral("QJsonObject(") + FlowArgsText::compact(args).toUtf8() + ')';
}

QFuture<QList<QJSValue>> startFlow(IFlow *flow)
{
    try {
        return flow->run();
    } catch (const AppException &e) {
        return failedFuture<QList<QJSValue>>(e);
    }
}

// Keeps the flow alive until its future has finished, whoever waits for it.
void keepUntilFinished(QFuture<QList<QJSValue>> future, std::shared_ptr<IFlow> flow)
{
    auto holder = future.then([flow](const QList<QJSValue> &) {});
    Q_UNUSED(holder);
}

void callBack(QJSValue callback, const QJSValueList &values)
{
    if (callback.isCallable())
        callback.call(values);
}

void failPromise(const QSharedPointer<QPromise<FlowResult>> &promise, const AppException &e)
{
    if (promise->future().isFinished())
        return;
    if (!promise->future().isStarted())
        promise->start();
    promise->setException(e);
    promise->finish();
}
}

AppCore::AppCore(QObject *parent)
    : IAppCore(parent),
      m_dbService(this),
      m_envService(&m_env, this),
      m_logicService(&m_env),
      m_backSyncDBService(&m_api, &m_env, this),
      m_localSyncDBService(&m_env, &m_logicService, this),
      m_waiterSyncDBService(&m_env, &m_logicService, this),
      m_rotationDBService(&m_env, this),
      m_logService(this),
      m_apiEnv(&m_env),
      m_apiService(&m_apiEnv, &m_api, this),
      m_mathCoreService(&m_env, &m_logicService, this),
      m_userAccessService(&m_env, this),
      m_businessAccessService(&m_env, &m_logicService, this),
      m_updateTerminalService(&m_env, this),
      m_remoteControlService(&m_env, this),
      m_crashDumpService(&m_env, &m_api),
      m_acquiringService(this),
      m_codeCheckService(&m_env),
      m_cashdrawService(this),
      m_maxAgeCheckService(&m_env, this),
      m_messageFilter(kMessageWindowSeconds),
      m_damageRestart([] { return FlowFrame::running() > 0; }),
      m_waiterLink(&m_waiterSyncDBService)
{
    qRegisterMetaType<std::function<void(bool)>>("std::function<void(bool)>");
    qRegisterMetaType<QSharedPointer<QPromise<FlowResult>>>(
        "QSharedPointer<QPromise<FlowResult>>");

    fillServices();
    // Only the next start mends a file marked damaged while the display runs.
    connect(&m_dbService, &DBService::damageMarked, &m_damageRestart,
            &DamageRestart::onDamageMarked);

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    if (threads < 6) {
        pool->setMaxThreadCount(threads * 2);
        // The added threads get an alternate signal stack for crash reports too.
        CrashDumpWriter::guardPool(pool);
    }

    m_logService.setUploader([api = &m_api](const QJsonArray &logs) {
        return api->requestSendLogs(logs);
    });
    m_logService.setLogConfigSource([env = &m_env] { return env->logConfig.get(); });
    m_logService.setOnlineSource([env = &m_env] { return env->isOnline.get(); });
    m_logService.setSupportModeSource([env = &m_env] { return env->supportMode.get(); });
    ILogService::setCurrent(&m_logService);
    m_logService.startWriter();

    try {
        m_dbService.run();
    } catch (const AppException &e) {
        // The database service has logged it and queued it for the window;
        // the display starts all the same rather than abort.
        VX_CRITICAL("[APPCORE] op=start status=error msg=" << e.message()
                                                           << " desc=" << e.description());
    }
    m_envService.run();
    m_userAccessService.run();
    m_businessAccessService.run();

    VX_DEBUG(QStringLiteral("[APPCORE] op=start app=queue uuid=%1 threads=%2 version_name=%3 "
                            "version_code=%4")
                 .arg(m_env.deviceUuid.get(), QString::number(threads), m_env.appVersion.get(),
                      m_env.versionCode.get()));

    m_remoteTimer.setSingleShot(true);
    m_remoteTimer.setInterval(kDefaultRemoteTimeoutMs);
    connect(&m_remoteTimer, &QTimer::timeout, this, &AppCore::onRemoteTimeout);

    connectServices();
    setMasterLink(&m_waiterLink);
}

AppCore::~AppCore() = default;

void AppCore::fillServices()
{
    m_services.dbService = &m_dbService;
    m_services.envService = &m_envService;
    m_services.backSyncDBService = &m_backSyncDBService;
    m_services.logicService = &m_logicService;
    m_services.kktService = &m_kktService;
    m_services.printService = &m_printService;
    m_services.cashdrawService = &m_cashdrawService;
    m_services.fiscalKktService = &m_fiscalKktService;
    m_services.codeCheckService = &m_codeCheckService;
    m_services.rotationDBService = &m_rotationDBService;
    m_services.logService = &m_logService;
    m_services.apiService = &m_apiService;
    m_services.mathCoreService = &m_mathCoreService;
    m_services.scanService = &m_scanService;
    m_services.scaleService = &m_scaleService;
    m_services.acquiringService = &m_acquiringService;
    m_services.businessAccessService = &m_businessAccessService;
    m_services.userAccessService = &m_userAccessService;
    m_services.crashDumpService = &m_crashDumpService;
    m_services.docsInBoxEgaisService = &m_docsInBoxEgaisService;
    m_services.docsInBoxMarkingService = &m_docsInBoxMarkingService;
    m_services.orderScreenAppService = &m_orderScreenAppService;
    m_services.updateTerminalService = &m_updateTerminalService;
    m_services.localSyncDBService = &m_localSyncDBService;
    m_services.maxAgeCheckService = &m_maxAgeCheckService;
}

void AppCore::connectServices()
{
    connect(&m_apiService, &IPointService::logged, this, &AppCore::sync);
    connect(&m_env, &AppEnv::updateEnv, &m_envService, &ENVService::run);
    connectSyncService(&m_backSyncDBService);
    connectSyncService(&m_localSyncDBService);
    connectSyncService(&m_waiterSyncDBService);
    connect(&m_waiterSyncDBService, &ILocalSyncDbService::runFlow, this, &AppCore::runRemoteDispatch);
    connect(&m_localSyncDBService, &ILocalSyncDbService::needBackSync, &m_backSyncDBService,
            &BackSyncDBService::insertBackSync);
    // The peer mesh journals through the same service itself, so that the
    // terminals it answers "ok" have their rows safe.
    m_localSyncDBService.setBackSyncJournal(
        [backSync = &m_backSyncDBService](const QJsonObject &changes) { backSync->journalBackSync(changes); });
    connect(&m_localSyncDBService, &ILocalSyncDbService::runFlow, this, &AppCore::runRemoteDispatch);
    connect(&m_localSyncDBService, &ILocalSyncDbService::kktTasksAssigned, &m_kktService,
            &Kkt::Service::onTasksAssigned);
    connect(&m_localSyncDBService, &ILocalSyncDbService::printerTasksAssigned, &m_printService,
            &Printing::PrintService::onTasksAssigned);
    connect(&m_localSyncDBService, &LocalSyncDBService::onlineTerminalsChanged, &m_kktService,
            &Kkt::Service::setOnlineTerminals);
    connect(&m_localSyncDBService, &LocalSyncDBService::onlineTerminalsChanged, &m_printService,
            &Printing::PrintService::setOnlineTerminals);
    connect(&m_env, &AppEnv::updateEnvEntity, &m_envService, &ENVService::updateEnvEntities);

    const QList<IService *> services = m_services.toList();
    for (IService *service : services) {
        connect(service, &IService::error, this, &AppCore::error);
        connect(service, QOverload<IService::PushType, QString, bool>::of(&IService::push), this,
                &AppCore::pushDecimation);
        connect(service, &IService::request, this, &AppCore::request);
    }
    connect(&m_env, &AppEnv::logOut, &m_localSyncDBService, &LocalSyncDBService::stop);

    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppCore::prepareQuit);
    connect(&m_acquiringService, &AcquiringService::print, &m_printService,
            &Printing::PrintService::printAcquiringSlip);

    // The log push stops while offline and starts again with the server.
    connect(&m_env.isOnline, &PrivateEnvVariable::changed, &m_logService, &LogService::run);
}

void AppCore::connectSyncService(ISyncDBService *service)
{
    connect(service, &ISyncDBService::firstSyncFinished, this, &AppCore::run);
    connect(service, &ISyncDBService::firstSyncFinished, &m_env, &AppEnv::updateAllModels);
    connect(service, &ISyncDBService::tableSynced, &m_env, &AppEnv::updateModel);
    connect(service, &ISyncDBService::updateEnvEntity, &m_envService,
            &ENVService::updateEnvEntities);
}

void AppCore::sync()
{
    VX_DEBUG("[APPCORE] op=sync");
    startServerSync();
}

void AppCore::run()
{
    VX_DEBUG("[APPCORE] op=run");
    startLocalSync();
    startLogService();
    m_envService.run();
    m_apiService.run();
    m_rotationDBService.run();
    m_crashDumpService.run();
    m_orderScreenAppService.run();
    m_deviceService.run();
    m_kktService.run();
    m_codeCheckService.run();
    m_cashdrawService.run();
    m_printService.run();
    m_acquiringService.run();
    m_scanService.run();
    m_scaleService.run();
    m_docsInBoxEgaisService.run();
    m_docsInBoxMarkingService.run();
    m_updateTerminalService.run();
    requestBluetoothPermission();
    requestLocationPermission();
    m_maxAgeCheckService.run();
}

void AppCore::prepareQuit()
{
    VX_DEBUG("[APPCORE] op=prepareQuit");
    // Set first, so that an exchange or a push already running ends by it
    // too, and the stops below never wait for the server longer.
    m_backSyncDBService.giveUpAt(QDeadlineTimer(QuitServerDeadlineMs));
    m_localSyncDBService.stop(); // no peer change arrives while the rest stops
    // Undelivered changes get one last exchange while the server is there.
    if (m_env.syncModel->rowCount() > 0)
        m_backSyncDBService.syncAndWait();
    const QList<IService *> services = m_services.toList();
    for (IService *service : services)
        stopService(service);
}

void AppCore::startLogService()
{
    m_logService.run();
}

void AppCore::startServerSync()
{
    m_backSyncDBService.run();
}

void AppCore::startLocalSync()
{
    m_localSyncDBService.run();
}

void AppCore::stopService(IService *service)
{
    service->stop();
}

void AppCore::pushDecimation(int type, QString messasge, bool force)
{
    const QString text = messasge.left(kMaxPushLength);
    if (force || !m_messageFilter.isDuplicate(text))
        emit push(type, text);
}

void AppCore::approveRequest(bool result, QVariant callback)
{
    using Callback = std::function<void(bool)>;
    if (callback.metaType() != QMetaType::fromType<Callback>())
        return;
    const Callback function = callback.value<Callback>();
    if (function)
        function(result);
}

void AppCore::requestBluetoothPermission()
{
    switch (Permissions::bluetoothStatus()) {
    case Permissions::Status::Granted:
        VX_DEBUG("[APPCORE] op=requestBluetoothPermission result=granted");
        break;
    case Permissions::Status::Denied:
        VX_DEBUG("[APPCORE] op=requestBluetoothPermission result=denied");
        break;
    case Permissions::Status::Undetermined:
        Permissions::requestBluetooth(this, [](Permissions::Status status) {
            if (status == Permissions::Status::Granted)
                VX_DEBUG("[APPCORE] op=requestBluetoothPermission result=granted");
            else
                VX_DEBUG("[APPCORE] op=requestBluetoothPermission result=denied");
        });
        break;
    }
}

void AppCore::requestLocationPermission()
{
    switch (Permissions::locationStatus()) {
    case Permissions::Status::Granted:
        VX_DEBUG("[APPCORE] op=requestLocationPermission result=granted");
        break;
    case Permissions::Status::Denied:
        VX_DEBUG("[APPCORE] op=requestLocationPermission result=denied");
        break;
    case Permissions::Status::Undetermined:
        Permissions::requestLocation(this, [](Permissions::Status status) {
            if (status == Permissions::Status::Granted)
                VX_DEBUG("[APPCORE] op=requestLocationPermission result=granted");
            else
                VX_DEBUG("[APPCORE] op=requestLocationPermission result=denied");
        });
        break;
    }
}

void AppCore::dispatch(QString name, QJsonObject args, QJSValue callback)
{
    std::shared_ptr<IFlow> flow;
    QFuture<QList<QJSValue>> result;
    try {
        flow.reset(FlowFactory::create(name, &m_env, m_services, args));
    } catch (const AppException &e) {
        result = failedFuture<QList<QJSValue>>(e);
    }
    VX_DEBUG("[FLOW] name=" << name << " args=" << FlowArgsText::compact(args));
    if (flow) {
        result = startFlow(flow.get());
        keepUntilFinished(result, flow);
    }

    // The callback belongs to the QML engine: answer on the GUI thread. A
    // flow that fails instead of answering still answers the caller.
    whenFinished(result, QCoreApplication::instance(),
                 [result, name, callback](const FutureOutcome &outcome) {
                     QList<QJSValue> values;
                     if (outcome.ok && result.resultCount() > 0)
                         values = result.result();
                     else if (!outcome.ok)
                         values = {QJSValue(outcome.message.isEmpty() ? AppException().message()
                                                                      : outcome.message),
                                   QJSValue(outcome.description)};
                     const FlowResult flowResult(values);
                     if (flowResult.isFailure()) {
                         VX_WARNING("[FLOW_RESULT] name=" << name << " status=error msg="
                                                          << flowResult.first()
                                                          << " desc=" << flowResult.second());
                     } else {
                         VX_DEBUG("[FLOW_RESULT] name=" << name << " status=ok");
                     }
                     callBack(callback, values);
                 });
}

QFuture<FlowResult> AppCore::dispatch(const QString &name, const QJsonObject &args)
{
    VX_DEBUG("[FLOW] name=" << name << " args=" << FlowArgsText::compact(args));
    std::shared_ptr<IFlow> flow;
    try {
        flow.reset(FlowFactory::create(name, &m_env, m_services, args));
    } catch (const AppException &e) {
        return failedFuture<FlowResult>(e);
    }
    return startFlow(flow.get()).then([flow, name](const QList<QJSValue> &values) {
        const FlowResult result(values);
        if (result.isFailure()) {
            VX_WARNING("[FLOW_RESULT] name=" << name << " status=error msg=" << result.first()
                                             << " desc=" << result.second());
            throw TextException(result.first(), result.second());
        }
        VX_DEBUG("[FLOW_RESULT] name=" << name << " status=ok");
        return result;
    });
}

bool AppCore::isRemoteFlowAllowed(const QString &name) const
{
    return remoteFlowAllowList().contains(name);
}

const QSet<QString> &AppCore::remoteFlowAllowList()
{
    // What a waiter terminal does to orders, their items, discounts, clients
    // and table bookings. Authorisation, shifts, database removal and
    // settings never run on another terminal's request.
    static const QSet<QString> allowed = {
        QStringLiteral("create_order"),
        QStringLiteral("select_order"),
        QStringLiteral("reset_selected_order"),
        QStringLiteral("change_parameters_order_flow"),
        QStringLiteral("clear_order"),
        QStringLiteral("remove_order"),
        QStringLiteral("order_status"),
        QStringLiteral("receipt_item_status"),
        QStringLiteral("change_delivery_order_status_flow"),
        QStringLiteral("change_stop_list_menu_flow"),
        QStringLiteral("change_favorite_menu_flow"),
        QStringLiteral("create_receipt_item"),
        QStringLiteral("up_receipt_item_qty"),
        QStringLiteral("down_receipt_item_qty"),
        QStringLiteral("change_receipt_item_bulk_qty"),
        QStringLiteral("change_receipt_item_comment"),
        QStringLiteral("change_receipt_item_recipe"),
        QStringLiteral("change_free_price_item"),
        QStringLiteral("change_discount_receipt"),
        QStringLiteral("change_discount_receipt_item"),
        QStringLiteral("undo_discount_item"),
        QStringLiteral("undo_discount_receipt"),
        QStringLiteral("change_free_discount_receipt"),
        QStringLiteral("change_free_discount_receipt_item"),
        QStringLiteral("create_client"),
        QStringLiteral("booking_table_flow"),
        QStringLiteral("delete_booking_table_flow"),
        QStringLiteral("open_order_booking_flow"),
    };
    return allowed;
}

void AppCore::runRemoteDispatch(QString flowName, QJsonObject args,
                                QSharedPointer<QPromise<FlowResult>> promise)
{
    VX_DEBUG("[FLOW][REMOTE][RUN] name=" << flowName << " status=run args=" << jsonObjectText(args).constData());
    if (!promise)
        return;
    // An unknown name runs as the unknown flow, whose failure answers it.
    if (FlowFactory::registry().contains(flowName) && !isRemoteFlowAllowed(flowName)) {
        VX_WARNING("[FLOW][REMOTE][RUN] name=" << flowName << " status=error msg=not-allowed");
        failPromise(promise, TextException(tr("Действие недоступно"),
                                           tr("Это действие нельзя выполнить по запросу "
                                              "другого терминала")));
        return;
    }
    auto handled = dispatch(flowName, args)
                       .then([promise](const FlowResult &result) {
                           if (promise->future().isFinished())
                               return;
                           if (!promise->future().isStarted())
                               promise->start();
                           promise->addResult(result);
                           promise->finish();
                       })
                       .onFailed([promise](const AppException &e) { failPromise(promise, e); })
                       .onFailed([promise] { failPromise(promise, AppException()); });
    Q_UNUSED(handled);
}

void AppCore::setMasterLink(IMasterLink *link)
{
    if (m_masterLink)
        disconnect(m_masterLink, nullptr, this, nullptr);
    m_masterLink = link;
    if (link)
        connect(link, &IMasterLink::flowResult, this, &AppCore::onMasterAnswer);
}

void AppCore::setRemoteTimeout(int milliseconds)
{
    m_remoteTimer.setInterval(milliseconds);
}

void AppCore::remoteDispatch(QString name, QJsonObject args)
{
    remoteDispatch(std::move(name), std::move(args), QJSValue());
}

void AppCore::remoteDispatch(QString name, QJsonObject args, QJSValue cb)
{
    if (!m_masterLink || !m_masterLink->isConnect()) {
        VX_WARNING("[FLOW][REMOTE] name=" << name << " status=error msg=disconnected");
        answerDisconnected(cb);
        return;
    }
    VX_DEBUG("[FLOW][REMOTE] name=" << name << " status=run args=" << jsonObjectText(args).constData());
    m_remoteQueue.append({name, args, cb, QString()});
    sendNextRemote();
}

void AppCore::sendNextRemote()
{
    while (!m_remoteInFlight && !m_remoteQueue.isEmpty()) {
        RemoteRequest next = m_remoteQueue.takeFirst();
        if (!m_masterLink || !m_masterLink->isConnect()) {
            VX_WARNING("[FLOW][REMOTE] name=" << next.name << " status=error msg=disconnected");
            answerDisconnected(next.callback);
            continue;
        }
        next.requestId = m_masterLink->runFlow(next.name, next.args);
        if (next.requestId.isEmpty()) {
            // Nothing left: no answer will come.
            VX_WARNING("[FLOW][REMOTE] name=" << next.name << " status=error msg=disconnected");
            answerDisconnected(next.callback);
            continue;
        }
        m_remoteInFlight = next;
        m_remoteTimer.start();
    }
}

void AppCore::onMasterAnswer(const QJsonObject &obj)
{
    // An answer with no request waiting, or for another request, belongs to
    // one that timed out.
    if (!m_remoteInFlight
        || obj.value(QLatin1String("request_id")).toString() != m_remoteInFlight->requestId) {
        VX_WARNING("[FLOW][REMOTE] status=error msg=unexpected-answer");
        return;
    }
    m_remoteTimer.stop();
    const RemoteRequest answered = *std::exchange(m_remoteInFlight, std::nullopt);
    callBack(answered.callback, {QJSValue(obj.value(QLatin1String("error_message")).toString()),
                                 QJSValue(obj.value(QLatin1String("error_description")).toString())});
    sendNextRemote();
}

void AppCore::onRemoteTimeout()
{
    if (!m_remoteInFlight)
        return;
    const RemoteRequest expired = *std::exchange(m_remoteInFlight, std::nullopt);
    VX_WARNING("[FLOW][REMOTE] name=" << expired.name << " status=error msg=timeout");
    answerDisconnected(expired.callback);
    sendNextRemote();
}

void AppCore::answerDisconnected(const QJSValue &callback)
{
    callBack(callback, {QJSValue(tr("Сервер не доступен")), QJSValue(tr("Попробуйте в другой раз"))});
}
