#include "services/syncdb/mqtt/mqttsyncdbservice.h"

#include "appcore/appenv.h"
#include "appcore/futureoutcome.h"
#include "models/syncmodel.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString HEARTBEAT_SUFFIX = QStringLiteral("/heartbeat");
const QString CONFIRM_SUFFIX = QStringLiteral("/confirm");

// A heartbeat as the known-devices list takes it; absent keys give defaults.
LocalDevice deviceFromHeartbeat(const QJsonObject &heartbeat)
{
    LocalDevice device;
    device.name = heartbeat.value(QStringLiteral("name")).toString();
    device.uuid = heartbeat.value(QStringLiteral("uuid")).toString();
    device.type = heartbeat.value(QStringLiteral("type")).toString();
    device.is_master = heartbeat.value(QStringLiteral("is_master")).toBool(false);
    const QJsonValue id = heartbeat.value(QStringLiteral("terminal_user_id"));
    device.terminal_user_id = id.isDouble() ? id.toInt(-1) : -1;
    const QJsonValue realId = heartbeat.value(QStringLiteral("real_terminal_user_id"));
    device.real_terminal_user_id = realId.isDouble() ? realId.toInt(device.terminal_user_id)
                                                     : device.terminal_user_id;
    device.lastHeartbeat = QDateTime::currentSecsSinceEpoch();
    device.online = true;
    return device;
}
}

// Parsed on a pool thread; the document is freed there too, and only what
// the service acts on comes back.
MqttSyncDBService::ReadMessage MqttSyncDBService::readMessage(const QByteArray &payload,
                                                              bool heartbeat)
{
    // Not a JSON object: read as an empty one.
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    ReadMessage read;
    read.from = message.value(QStringLiteral("from")).toString();
    if (heartbeat) {
        read.device = deviceFromHeartbeat(message);
        return read;
    }
    read.messageUuid = message.value(QStringLiteral("message_uuid")).toVariant().toString();
    read.content = message.value(QStringLiteral("content")).toObject();
    return read;
}

const int MqttSyncDBService::MaxHeardDevices = WebSocketPeer::MaxRegistered;
const qint64 MqttSyncDBService::MaxHeldBytes = qint64(WebSocketPeer::MaxHeldBytes);

MqttSyncDBService::MqttSyncDBService(AppEnv *env, LogicService *logicService, QObject *parent)
    : ILocalSyncDbService(env, parent),
      m_logicService(logicService),
      m_senderPrefix(env->shortAppName.get() + QLatin1Char('-')),
      m_updater(env, logicService)
{
    qRegisterMetaType<LocalDevice>();
    qRegisterMetaType<QList<Sync>>();

    m_heartbeatTimer.setInterval(HeartbeatMs);
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(DebounceMs);
    m_clock.start();
    setDeviceSilence(DeviceSilenceMs);

    connect(&m_client, &MqttClient::stateChanged, this, &MqttSyncDBService::mqttStateChanged);
    connect(&m_client, &MqttClient::messageReceived, this, &MqttSyncDBService::messageReceived);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MqttSyncDBService::tryConnectMqtt);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &MqttSyncDBService::heartbeatTimeout);
    connect(&m_debounceTimer, &QTimer::timeout, this, &MqttSyncDBService::debouncePublish);
    connect(&m_silenceTimer, &QTimer::timeout, this, &MqttSyncDBService::dropSilentDevices);
    connect(&m_updater, &EntitiesUpdater::generalShiftOpen, this,
            &MqttSyncDBService::generalShiftOpen);
    connect(&m_updater, &EntitiesUpdater::generealShiftClose, this,
            &MqttSyncDBService::generealShiftClose);
    connect(&m_updater, &EntitiesUpdater::updateEnvEntity, this,
            &MqttSyncDBService::updateEnvEntity);
    // Emitted only by jobs that started while this terminal was the master.
    m_updater.setPassesOn(false);
    connect(&m_updater, &EntitiesUpdater::needBackSync, this, &MqttSyncDBService::needBackSync);
    // Flows journal on pool threads: the rows arrive here queued.
    connect(env->syncModel.get(), &SyncModel::inserted, this, &MqttSyncDBService::publish);
    connect(&env->mqttConfig, &PrivateEnvVariable::changed, this, &MqttSyncDBService::restart);
}

// The updater (a member) waits for its running jobs before anything it uses goes.
MqttSyncDBService::~MqttSyncDBService()
{
    m_updater.waitForJobs();
}

void MqttSyncDBService::setDeviceSilence(int ms)
{
    m_deviceSilenceMs = ms;
    // A silent device goes at most a third of the time late.
    m_silenceTimer.setInterval(qBound(1, ms / 3, HeartbeatMs));
}

bool MqttSyncDBService::isConnect() const
{
    return m_client.state() == MqttClient::Connected;
}

QString MqttSyncDBService::senderId() const
{
    return m_senderPrefix + env->deviceUuid.get();
}

QString MqttSyncDBService::heartbeatTopic() const
{
    return m_pointTopic + HEARTBEAT_SUFFIX;
}

QString MqttSyncDBService::confirmTopic() const
{
    return m_pointTopic + CONFIRM_SUFFIX;
}

bool MqttSyncDBService::isMaster() const
{
    return env->terminalConfig.get().is_master;
}

int MqttSyncDBService::offlineCheckMs() const
{
    const int timeout = env->mqttConfig.get().offline_check_timeout;
    return timeout > 0 ? timeout : DefaultOfflineCheckMs;
}

int MqttSyncDBService::send(const QString &topic, const QJsonObject &message)
{
    return m_client.publish(topic, QJsonDocument(message).toJson(QJsonDocument::Compact), m_qos,
                            false);
}

void MqttSyncDBService::run()
{
    m_updater.setPassesOn(isMaster());
    const MqttConfig config = env->mqttConfig.get();
    if (!config.enabled) {
        stop();
        return;
    }
    // New settings wait for the next connection.
    if (m_client.state() == MqttClient::Connected)
        return;
    m_pointTopic = env->pointDomain.get() + QLatin1String("/point/")
        + QString::number(env->pointConfig.get().id);
    m_topicFilter = m_pointTopic + QLatin1String("/#");
    m_client.setHostname(config.host);
    m_client.setPort(config.port); // outside 1..65535: the default port
    m_client.setUsername(config.login);
    m_client.setPassword(config.password);
    m_client.connectToHost();
}

void MqttSyncDBService::stop()
{
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_debounceTimer.stop();
    m_client.disconnectFromHost();
}

void MqttSyncDBService::restart()
{
    if (env->mqttConfig.get().enabled)
        run();
    else
        stop();
}

void MqttSyncDBService::tryConnectMqtt()
{
    if (env->mqttConfig.get().enabled)
        m_client.connectToHost();
    else
        m_reconnectTimer.stop();
}

void MqttSyncDBService::mqttStateChanged()
{
    const MqttClient::ClientState state = m_client.state();
    VX_DEBUG("[MQTT] op=stateChanged state=" << state);
    switch (state) {
    case MqttClient::Connected: {
        m_reconnectTimer.stop();
        m_heartbeatTimer.start();
        m_client.subscribe(m_topicFilter, m_qos);
        // Rows kept while the connection was down go out now.
        QMutexLocker lock(&m_pendingMutex);
        if (!m_pendingSyncs.isEmpty())
            m_debounceTimer.start();
        break;
    }
    case MqttClient::Disconnected:
        m_client.disconnectFromHost();
        m_heartbeatTimer.stop();
        if (env->mqttConfig.get().enabled && !m_reconnectTimer.isActive())
            m_reconnectTimer.start(offlineCheckMs());
        break;
    case MqttClient::Connecting:
        break;
    }
    emit connectedChanged();
}

// Rows are kept while the connection is down and go out once it is back.
void MqttSyncDBService::publish(const QList<Sync> &syncs)
{
    if (syncs.isEmpty() || !env->mqttConfig.get().enabled)
        return;
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pendingSyncs.append(syncs);
    }
    if (isConnect())
        m_debounceTimer.start();
}

void MqttSyncDBService::manualPublish(const QList<Sync> &syncList)
{
    if (syncList.isEmpty())
        return;
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pendingSyncs = syncList;
    }
    m_debounceTimer.start();
}

void MqttSyncDBService::forceSync()
{
    debouncePublish();
}

void MqttSyncDBService::debouncePublish()
{
    QList<Sync> rows;
    {
        QMutexLocker lock(&m_pendingMutex);
        rows.swap(m_pendingSyncs);
    }

    // One body per entity, the later row's values winning key by key.
    struct Entry
    {
        QString name;
        QJsonObject body;
    };
    QList<Entry> entries;
    QHash<QString, qsizetype> position;
    for (const Sync &row : std::as_const(rows)) {
        const auto found = position.constFind(row.entity_uuid);
        if (found == position.constEnd()) {
            position.insert(row.entity_uuid, entries.size());
            entries.append({row.name, row.body});
            continue;
        }
        Entry &entry = entries[*found];
        entry.name = row.name;
        for (auto it = row.body.constBegin(); it != row.body.constEnd(); ++it)
            entry.body.insert(it.key(), it.value());
    }
    QHash<QString, QJsonArray> tables;
    for (const Entry &entry : std::as_const(entries))
        tables[entry.name].append(entry.body);
    QJsonObject content;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
        content.insert(it.key(), it.value());

    const QJsonObject message{{QStringLiteral("content"), content},
                              {QStringLiteral("from"), senderId()}};
    if (send(m_pointTopic, message) >= 0 || rows.isEmpty())
        return;
    // Not sent: put the rows back in front of those queued meanwhile.
    QMutexLocker lock(&m_pendingMutex);
    m_pendingSyncs = rows + m_pendingSyncs;
}

void MqttSyncDBService::heartbeatTimeout()
{
    if (!isConnect())
        return;
    const TermianlConfig terminal = env->terminalConfig.get();
    send(heartbeatTopic(), {
                               {QStringLiteral("from"), senderId()},
                               {QStringLiteral("type"), QStringLiteral("terminal")},
                               {QStringLiteral("uuid"), env->deviceUuid.get()},
                               {QStringLiteral("name"), terminal.name},
                               {QStringLiteral("terminal_user_id"), terminal.user_id},
                               {QStringLiteral("is_master"), terminal.is_master},
                           });
}

// Read and handled strictly in the order received: a data message must not
// overtake the one before it.
void MqttSyncDBService::messageReceived(const QString &topic, const QByteArray &payload)
{
    const qint64 bytes = payload.size();
    if (m_heldBytes + bytes > MaxHeldBytes) {
        VX_WARNING("[MQTT] op=receive status=dropped reason=backlog topic="
                   << topic << " bytes=" << bytes << " held=" << m_heldBytes);
        return;
    }
    m_heldBytes += bytes;
    m_inbox.enqueue({topic, payload});
    readNext();
}

void MqttSyncDBService::readNext()
{
    if (m_reading || m_inbox.isEmpty())
        return;
    m_reading = true;
    const Incoming next = m_inbox.dequeue();
    // A data message may hold tens of MiB of JSON.
    QFuture<ReadMessage> read = QtConcurrent::run(QThreadPool::globalInstance(), &readMessage,
                                                  next.payload, next.topic == heartbeatTopic());
    whenFinished(read, this,
                 [this, read, topic = next.topic,
                  bytes = next.payload.size()](const FutureOutcome &outcome) mutable {
                     m_reading = false;
                     // Taken out, so the content is freed by the job that applies it.
                     handle(topic, outcome.ok ? read.takeResult() : ReadMessage(), bytes);
                     readNext();
                 });
}

void MqttSyncDBService::handle(const QString &topic, ReadMessage message, qint64 bytes)
{
    // The broker hands this terminal its own messages too.
    if (message.from == senderId() || topic == confirmTopic()) {
        release(bytes);
        return;
    }
    if (topic == heartbeatTopic()) {
        release(bytes);
        heard(message.device);
        return;
    }
    if (isMaster())
        send(confirmTopic(), {{QStringLiteral("message_uuid"), message.messageUuid}});
    if (message.content.isEmpty()) {
        release(bytes);
        return;
    }
    m_toApply.enqueue({std::move(message.content), bytes});
    applyNext();
}

// One batch at a time, so batches land in the order they were sent and
// never crowd the pool.
void MqttSyncDBService::applyNext()
{
    if (m_applying || m_toApply.isEmpty())
        return;
    m_applying = true;
    const DataToApply next = m_toApply.dequeue();
    // The updater logs what failed itself.
    whenFinished(m_updater.update(next.content), this,
                 [this, bytes = next.bytes](const FutureOutcome &) {
                     m_applying = false;
                     release(bytes);
                     applyNext();
                 });
}

void MqttSyncDBService::release(qint64 bytes)
{
    m_heldBytes -= bytes;
}

void MqttSyncDBService::heard(const LocalDevice &device)
{
    // Without a uuid it could not be told gone when it falls silent.
    if (device.uuid.isEmpty())
        return;
    auto found = m_heardAt.find(device.uuid);
    if (found == m_heardAt.end()) {
        if (m_heardAt.size() >= MaxHeardDevices) {
            if (!m_heardListFull)
                VX_WARNING("[MQTT] op=heartbeat status=ignored reason=too-many-devices uuid="
                           << device.uuid << " limit=" << MaxHeardDevices);
            m_heardListFull = true;
            return;
        }
        found = m_heardAt.insert(device.uuid, 0);
    }
    *found = m_clock.elapsed();
    if (!m_silenceTimer.isActive())
        m_silenceTimer.start();
    emit heartbitDevice(device);
}

void MqttSyncDBService::dropSilentDevices()
{
    const qint64 now = m_clock.elapsed();
    QStringList silent;
    for (auto it = m_heardAt.begin(); it != m_heardAt.end();) {
        if (now - it.value() < m_deviceSilenceMs) {
            ++it;
            continue;
        }
        silent << it.key();
        it = m_heardAt.erase(it);
    }
    if (m_heardAt.size() < MaxHeardDevices)
        m_heardListFull = false;
    if (m_heardAt.isEmpty())
        m_silenceTimer.stop();
    for (const QString &uuid : std::as_const(silent)) {
        VX_DEBUG("[MQTT] op=heartbeat status=silent uuid=" << uuid);
        emit deviceDisconnected(uuid);
    }
}
