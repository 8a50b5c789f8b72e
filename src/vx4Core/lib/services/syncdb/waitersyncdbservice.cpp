#include "waitersyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "shared/logging.h"

#include <QTimer>

const QString WaiterSyncDBService::DemoHost = QStringLiteral("demodata");

namespace {
const QString WAITER_APP_NAME = QStringLiteral("wt");
}

WaiterSyncDBService::WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_logic(logic)
{
}

WaiterSyncDBService::~WaiterSyncDBService()
{
    stop();
}

void WaiterSyncDBService::run()
{
    if (env->shortAppName.get() != WAITER_APP_NAME)
        return;
    if (env->waiterConfig.get().host_ip == DemoHost) {
        QTimer::singleShot(DemoDelayMs, this, [this] {
            emit firstSyncFinished();
            emit syncFinished();
        });
        return;
    }
    // The handheld keeps one link: a second start leaves the first alone.
    if (m_client)
        return;
    VX_DEBUG("[SYNCDB] op=run status=start");
    m_connectedOnce = false;
    m_client = std::make_unique<WebSocketClient>(env, m_logic);
    connectClient();
    m_client->run();
}

void WaiterSyncDBService::connectClient()
{
    WebSocketClient *client = m_client.get();
    connect(client, &ILocalSyncDbService::connectedChanged, this, [this, client] {
        if (client->isConnect())
            m_connectedOnce = true;
        // Failed first attempts are not news; every change after the first
        // connection is.
        if (m_connectedOnce)
            emit connectedChanged();
    });
    connect(client, &ILocalSyncDbService::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(client, &ISyncDBService::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(client, &ISyncDBService::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(client, &ISyncDBService::tableSynced, this, &ISyncDBService::tableSynced);
    connect(client, &ISyncDBService::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(client, &ISyncDBService::syncFinished, this, &ISyncDBService::syncFinished);
    connect(client, &ILocalSyncDbService::runFlow, this, &ILocalSyncDbService::runFlow);
    connect(client, &ILocalSyncDbService::flowResult, this, &ILocalSyncDbService::flowResult);
    connect(client, &WebSocketClient::connectionError, this, &IService::error);
}

void WaiterSyncDBService::stop()
{
    if (!m_client)
        return;
    m_client->stop();
    disconnect(m_client.get(), nullptr, this, nullptr);
    m_client.reset();
}

bool WaiterSyncDBService::isConnect() const
{
    if (env->waiterConfig.get().host_ip == DemoHost)
        return true;
    return m_client && m_client->isConnect();
}

QString WaiterSyncDBService::runFlow(const QString &flowName, const QJsonObject &args)
{
    return m_client ? m_client->requestRunFlow(flowName, args) : QString();
}

void WaiterSyncDBService::requestInitDb()
{
    if (m_client)
        m_client->requestInitDb();
}
