#include "localsyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/mqtt/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"

namespace {
const QString LOCAL_SYNC_WEBSOCKET = QStringLiteral("websocket");
const QString LOCAL_SYNC_MQTT = QStringLiteral("mqtt");
}

LocalSyncDBService::LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(env, parent), m_logic(logic)
{
    qRegisterMetaType<QSet<int>>("QSet<int>");
    qRegisterMetaType<LocalDevice>();
    connect(&env->localSyncConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::typeChanged);
    connect(&env->pointTerminalConfig, &PrivateEnvVariable::changed, this,
            &LocalSyncDBService::loadPointTerminals);
    loadPointTerminals();
}

LocalSyncDBService::~LocalSyncDBService()
{
    stop();
}

bool LocalSyncDBService::isConnect() const
{
    return m_backend && m_backend->isConnect();
}

bool LocalSyncDBService::enable() const
{
    return !type().isEmpty();
}

QString LocalSyncDBService::type() const
{
    return env->localSyncConfig.get().type;
}

QSet<int> LocalSyncDBService::onlineTerminalIds() const
{
    return m_deviceModel.onlineTerminalIds();
}

void LocalSyncDBService::loadPointTerminals()
{
    const PointTerminalConfig config = env->pointTerminalConfig.get();
    const int ownUserId = env->terminalConfig.get().user_id;
    QList<LocalDevice> devices;
    for (const PointTerminal &terminal : config.terminals) {
        if (terminal.terminal_user_id == ownUserId)
            continue; // this terminal itself
        LocalDevice device;
        device.name = terminal.name;
        device.type = terminal.type;
        device.terminal_user_id = terminal.terminal_user_id;
        device.real_terminal_user_id = terminal.terminal_user_id;
        devices.append(device);
    }
    m_deviceModel.setDevices(devices);
}

void LocalSyncDBService::run()
{
    if (m_backend)
        return;
    const QString backendType = type();
    if (backendType == LOCAL_SYNC_MQTT) {
        auto *mqtt = new MqttSyncDBService(env, m_logic, this);
        mqtt->setBackSyncJournal(m_backSyncJournal);
        // It tells a silent device by uuid and type, as the list tells them apart.
        connect(mqtt, &MqttSyncDBService::deviceSilent, &m_deviceModel, &LocalDeviceModel::onDeviceSilent);
        connect(mqtt, &MqttSyncDBService::deviceSilent, this, &LocalSyncDBService::announceOnlineTerminals);
        m_backend = mqtt;
    } else if (backendType == LOCAL_SYNC_WEBSOCKET) {
        auto *peer = new WebSocketPeer(env, m_logic, this);
        peer->enabled = enabled;
        peer->setBackSyncJournal(m_backSyncJournal);
        connect(peer, &ILocalSyncDbService::runFlow, this, &ILocalSyncDbService::runFlow);
        connect(peer, &ILocalSyncDbService::flowResult, this, &ILocalSyncDbService::flowResult);
        connect(peer, &ILocalSyncDbService::masterChanged, this, &ILocalSyncDbService::masterChanged);
        connect(peer, &WebSocketPeer::connectionError, this, &IService::error);
        m_backend = peer;
    } else {
        return;
    }
    connectBackend();
    m_backend->run();
}

void LocalSyncDBService::connectBackend()
{
    ILocalSyncDbService *b = m_backend;
    connect(b, &ILocalSyncDbService::connectedChanged, this, &ILocalSyncDbService::connectedChanged);
    connect(b, &ILocalSyncDbService::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(b, &ILocalSyncDbService::kktTasksAssigned, this, &ILocalSyncDbService::kktTasksAssigned);
    connect(b, &ILocalSyncDbService::printerTasksAssigned, this,
            &ILocalSyncDbService::printerTasksAssigned);
    connect(b, &ISyncDBService::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(b, &ISyncDBService::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(b, &ISyncDBService::tableSynced, this, &ISyncDBService::tableSynced);
    connect(b, &ISyncDBService::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(b, &ISyncDBService::syncFinished, this, &ISyncDBService::syncFinished);
    // The model first, so that the announcement reads the updated rows.
    connect(b, &ILocalSyncDbService::heartbitDevice, &m_deviceModel, &LocalDeviceModel::onHeartbitDevice);
    connect(b, &ILocalSyncDbService::deviceDisconnected, &m_deviceModel,
            &LocalDeviceModel::onDeviceDisconnected);
    connect(b, &ILocalSyncDbService::heartbitDevice, this, &LocalSyncDBService::announceOnlineTerminals);
    connect(b, &ILocalSyncDbService::deviceDisconnected, this,
            &LocalSyncDBService::announceOnlineTerminals);
}

void LocalSyncDBService::announceOnlineTerminals()
{
    emit onlineTerminalsChanged(onlineTerminalIds());
}

void LocalSyncDBService::stop()
{
    if (!m_backend)
        return;
    ILocalSyncDbService *backend = m_backend;
    // What it says while stopping is still passed on: the MQTT backend
    // applies the data it holds in its stop().
    backend->stop();
    disconnect(backend, nullptr, nullptr, nullptr);
    backend->deleteLater();
    m_backend = nullptr;
}

void LocalSyncDBService::forceSync()
{
    if (m_backend)
        m_backend->forceSync();
}
