#include "services/syncdb/mqtt/mqttsyncdbservice.h"

#include "appcore/appenv.h"
#include "appcore/futureoutcome.h"
#include "models/syncmodel.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/datapaths.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Held while a service uses the installation id: flock on a file kept open
// for that time. The kernel drops it with the open file, so a holder that
// died never looks alive, whatever PID the next start gets (a display
// restarted in a container is PID 1 again, under the same program name). It
// belongs to the open file, not to the process: a second service of this
// process is refused as a second process is. Closed on exec, so no program
// started from here (an update script, a relaunch) keeps it. The file is
// never removed: its name is what is locked.
class InstallationIdLock
{
public:
    enum Result { Taken, InUse, Failed };

    InstallationIdLock() = default;
    InstallationIdLock(const InstallationIdLock &) = delete;
    InstallationIdLock &operator=(const InstallationIdLock &) = delete;
    ~InstallationIdLock() { closeFile(); }

    Result take(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Never through a link: the holder note below would empty whatever
        // file it names (the point database, say).
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        m_writable = m_fd >= 0;
        // A lock file left by another user may be ours to read only; flock
        // needs no more.
        if (m_fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            m_fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return failed(errno);
        struct stat status = {};
        if (::fstat(m_fd, &status) != 0)
            return failed(errno);
        if (!S_ISREG(status.st_mode)) {
            m_error = QStringLiteral("not a regular file");
            closeFile();
            return Failed;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                return failed(errno);
            closeFile();
            return InUse;
        }
        if (m_writable)
            noteHolder();
        return Taken;
    }

    QString error() const { return m_error; }

private:
    Result failed(int error)
    {
        m_error = QString::fromLocal8Bit(std::strerror(error));
        closeFile();
        return Failed;
    }

    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Who holds it, as QLockFile writes it: older builds took this lock
    // with QLockFile, which reads a file naming no live process as free
    // (and one it cannot read as held for ever). This build reads nothing
    // there, so a note that cannot be written costs it nothing.
    void noteHolder()
    {
        const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
            + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
            + QSysInfo::bootUniqueId() + '\n';
        if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, note.constData(), size_t(note.size()), 0) != note.size())
            return;
    }

    int m_fd = -1;
    bool m_writable = false;
    QString m_error;
};

namespace {
const QString HEARTBEAT_SUFFIX = QStringLiteral("/heartbeat");
const QString CONFIRM_SUFFIX = QStringLiteral("/confirm");

// The id under which the broker keeps this terminal's session: its
// subscription and the messages it has not read yet outlive a lost
// connection (a socket left unread while the GUI thread is behind ends one)
// and are delivered on the next. One per application, device, point and
// installation: two connections under one id take the connection from each
// other, the device uuid is copied with a system image and shared by two
// processes of one machine, and a session serves one point's topics, so a
// terminal moved to another point never gets the old point's messages.
// Letters and digits, 23 at most: what every MQTT 3.1.1 broker must take.
QString clientIdOf(const QString &appName, const QString &deviceUuid, const QString &domain, int pointId,
                   const QString &installationId)
{
    constexpr int MaxChars = 23;
    QString id;
    for (const QChar c : appName) {
        if (id.size() < 4 && c.isLetterOrNumber() && c.unicode() < 128)
            id += c;
    }
    const QByteArray identity = appName.toUtf8() + '\n' + deviceUuid.toUtf8() + '\n' + domain.toUtf8() + '\n'
        + QByteArray::number(pointId) + '\n' + installationId.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
    return id + QString::fromLatin1(digest.left(MaxChars - id.size()));
}

// What an installation id file may hold: a uuid as this service writes it.
bool isInstallationId(const QString &text)
{
    return !QUuid::fromString(text).isNull();
}

// Writes `id` to the installation id file whole or not at all; empty when
// it is kept, else why not.
QString keepInstallationId(const QString &path, const QString &id)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(id.toUtf8() + '\n') < 0 || !out.commit())
        return out.errorString();
    return {};
}

// How soon after it was made a connection the broker closes counts towards
// a shared id: the other connection comes back within a reconnect period.
constexpr qint64 MinSharedIdWindowMs = 60000;
constexpr int BrokerClosesOfASharedId = 2;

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

// A `message_uuid` as text, as long as it can be a uuid; anything longer
// (or an array or object) reads as none, so an acknowledgement never echoes
// more than that.
QString messageUuidOf(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        return text.size() <= MqttSyncDBService::MaxMessageUuidChars ? text : QString();
    }
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}
}

// Parsed on a pool thread; the document is freed there too, and only what
// the service acts on comes back, no text longer than its limit.
MqttSyncDBService::ReadMessage MqttSyncDBService::readMessage(const QByteArray &payload,
                                                              bool heartbeat, const QString &ownId)
{
    // Not a JSON object: read as an empty one.
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    ReadMessage read;
    // The broker hands this terminal its own messages too.
    read.own = message.value(QStringLiteral("from")).toString() == ownId;
    if (read.own)
        return read;
    if (heartbeat) {
        read.device = deviceFromHeartbeat(message);
        const LocalDevice &device = read.device;
        read.longestText = int(qMax(device.uuid.size(), qMax(device.type.size(), device.name.size())));
        if (read.longestText > MaxHeartbeatTextChars)
            read.device = LocalDevice();
        return read;
    }
    read.messageUuid = messageUuidOf(message.value(QStringLiteral("message_uuid")));
    read.content = message.value(QStringLiteral("content")).toObject();
    return read;
}

// A read that failed (it cannot, short of memory) reads as an empty message.
MqttSyncDBService::ReadMessage MqttSyncDBService::takeRead(QFuture<ReadMessage> &read)
{
    try {
        read.waitForFinished();
        if (read.isValid() && read.resultCount() > 0)
            return read.takeResult();
    } catch (...) {
    }
    return {};
}

const int MqttSyncDBService::MaxHeardDevices = WebSocketPeer::MaxRegistered;
const qint64 MqttSyncDBService::MaxHeldBytes = qint64(WebSocketPeer::MaxHeldBytes);

MqttSyncDBService::MqttSyncDBService(AppEnv *env, LogicService *logicService, QObject *parent)
    : ILocalSyncDbService(env, parent),
      m_logicService(logicService),
      m_senderPrefix(env->shortAppName.get() + QLatin1Char('-')),
      m_updater(env, logicService)
{
    m_data.limit = MaxHeldBytes;
    m_heartbeats.limit = MaxHeldHeartbeatBytes;
    m_heartbeatReader.setMaxThreadCount(1);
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

// Nothing runs for the updater (a member) once applyHeld is done: it has
// waited for the batch that was running.
MqttSyncDBService::~MqttSyncDBService()
{
    applyHeld();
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
    // Running again after a stop (the record switched off and on): batches
    // are applied without a deadline until the next stop.
    m_stopping = false;
    m_updater.giveUpAt(QDeadlineTimer(QDeadlineTimer::Forever));
    m_updater.setJournal(isMaster() ? m_backSyncJournal : EntitiesUpdater::Journal());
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
    m_client.setClientId(sessionClientId());
    m_client.setHostname(config.host);
    m_client.setPort(config.port); // outside 1..65535: the default port
    m_client.setUsername(config.login);
    m_client.setPassword(config.password);
    m_client.connectToHost();
}

QString MqttSyncDBService::sessionClientId()
{
    // Without a device id or an installation id there is nothing to tell
    // this terminal apart.
    if (m_sessionShared || env->deviceUuid.get().isEmpty())
        return {};
    const QString installation = installationId();
    if (installation.isEmpty())
        return {};
    return clientIdOf(env->shortAppName.get(), env->deviceUuid.get(), env->pointDomain.get(),
                      env->pointConfig.get().id, installation);
}

// Made once and kept beside the point database, so that installations of
// one system image, each with its own data folder, get ids of their own. A
// second process of one data folder finds the id locked and goes without.
QString MqttSyncDBService::installationId()
{
    if (m_installationIdRead)
        return m_installationId;
    m_installationIdRead = true;
    QString path = m_installationIdFile;
    if (path.isEmpty()) {
        const QString database = openedPointDbFile();
        if (database.isEmpty())
            return {};
        path = database + QStringLiteral("-mqtt-id");
    }
    auto lock = std::make_unique<InstallationIdLock>();
    const InstallationIdLock::Result taken = lock->take(path + QStringLiteral(".lock"));
    if (taken != InstallationIdLock::Taken) {
        if (taken == InstallationIdLock::InUse) {
            VX_WARNING("[MQTT] op=clientId status=shared reason=in-use path="
                       << path << " desc="
                       << QStringLiteral("another process of this installation keeps its session: a session "
                                         "of its own for each connection"));
        } else {
            VX_WARNING("[MQTT] op=clientId status=shared reason=lock-failed path="
                       << path + QStringLiteral(".lock") << " msg=" << lock->error()
                       << " desc=" << QStringLiteral("the id's lock cannot be taken: a session of its own for "
                                                     "each connection"));
        }
        return {};
    }
    m_installationLock = std::move(lock);
    m_installationIdPath = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString kept = QString::fromUtf8(file.read(64)).trimmed();
        if (isInstallationId(kept)) {
            m_installationId = kept;
            return m_installationId;
        }
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString error = keepInstallationId(path, made);
    if (!error.isEmpty()) {
        VX_WARNING("[MQTT] op=clientId status=error path=" << path << " msg=" << error
                   << " desc=" << QStringLiteral("a session of its own for each connection"));
        return {};
    }
    m_installationId = made;
    return m_installationId;
}

void MqttSyncDBService::connectionEnded()
{
    const qint64 lasted = m_connectedFor.elapsed();
    m_connectedFor.invalidate();
    if (!m_client.closedByBroker() || m_client.clientId().isEmpty()) {
        m_quickBrokerCloses = 0;
        return;
    }
    const qint64 window = qMax(MinSharedIdWindowMs, 2 * qint64(offlineCheckMs()));
    m_quickBrokerCloses = lasted < window ? m_quickBrokerCloses + 1 : 1;
    if (m_quickBrokerCloses < BrokerClosesOfASharedId)
        return;
    m_quickBrokerCloses = 0;
    renewInstallationId();
}

// Taking the id back would push the other one off in turn, for ever. Which
// of the two gives way does not matter; the other keeps the id and its
// session.
void MqttSyncDBService::renewInstallationId()
{
    const QString taken = m_client.clientId();
    // Each new id leaves the old one's session at the broker. A broker
    // restarted twice in a row looks like a taken id too: renewed once, a
    // flapping broker leaves one such session per start, not one per flap.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString error = m_installationIdRenewed ? QStringLiteral("this run made a new id already")
                                                  : keepInstallationId(m_installationIdPath, made);
    if (!error.isEmpty()) {
        // An id that would not be kept leaves a session at the broker with
        // each start that makes one.
        m_sessionShared = true;
        m_client.setClientId({});
        VX_WARNING("[MQTT] op=clientId status=shared reason=taken-over client_id=" << taken
                   << " path=" << m_installationIdPath << " msg=" << error
                   << " desc=" << QStringLiteral("the broker closed this id's connection twice soon after it was "
                                                 "made, as when another connection uses the id, and a new id "
                                                 "is not made: a session of its own for each connection "
                                                 "from now on"));
        return;
    }
    m_installationIdRenewed = true;
    m_installationId = made;
    m_client.setClientId(sessionClientId());
    VX_WARNING("[MQTT] op=clientId status=renewed reason=taken-over client_id=" << taken
               << " new_client_id=" << m_client.clientId() << " path=" << m_installationIdPath
               << " desc=" << QStringLiteral("the broker closed this id's connection twice soon after it was "
                                             "made, as when a copy of this data folder uses the id: a new "
                                             "installation id is kept"));
}

void MqttSyncDBService::stop()
{
    m_heartbeatTimer.stop();
    // The service usually goes right after: rows waiting for the debounce
    // go out while the connection is still there.
    bool pending = false;
    {
        QMutexLocker lock(&m_pendingMutex);
        pending = !m_pendingSyncs.isEmpty();
    }
    if (pending && isConnect())
        debouncePublish();
    m_debounceTimer.stop();
    // Messages the client has taken in still arrive here while it lets go:
    // the library has already acknowledged them to the broker.
    m_client.disconnectFromHost();
    m_reconnectTimer.stop(); // the state change above may have started it
    applyHeld();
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
        m_connectedFor.start();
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
        if (m_connectedFor.isValid())
            connectionEnded();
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

int MqttSyncDBService::heldMessages() const
{
    return int(m_data.inbox.size() + m_toApply.size()) + (m_data.reading ? 1 : 0) + (m_applying ? 1 : 0);
}

// Read and handled strictly in the order received: a data message must not
// overtake the one before it. Heartbeats go their own way, so that a backlog
// of data never makes a live terminal look silent.
void MqttSyncDBService::messageReceived(const QString &topic, const QByteArray &payload)
{
    // Acknowledgements are not tracked: nothing to read.
    if (topic == confirmTopic())
        return;
    const bool heartbeat = topic == heartbeatTopic();
    if (heartbeat && payload.size() > MaxHeartbeatBytes) {
        VX_WARNING("[MQTT] op=heartbeat status=ignored reason=too-large bytes="
                   << payload.size() << " limit=" << MaxHeartbeatBytes);
        return;
    }
    Lane &lane = heartbeat ? m_heartbeats : m_data;
    const qint64 bytes = payload.size() + topic.size() * qint64(sizeof(QChar));
    if (lane.held + bytes > lane.limit) {
        VX_WARNING("[MQTT] op=receive status=dropped reason=backlog topic="
                   << topic << " bytes=" << bytes << " held=" << lane.held);
        return;
    }
    lane.held += bytes;
    lane.inbox.enqueue({topic, payload, bytes});
    readNext(lane);
}

void MqttSyncDBService::readNext(Lane &lane)
{
    if (lane.reading || lane.inbox.isEmpty())
        return;
    // A data message parsed is several times its text: the next one is read
    // when the batch before it is done.
    if (&lane == &m_data && (m_applying || !m_toApply.isEmpty()))
        return;
    const Incoming next = lane.inbox.dequeue();
    lane.reading = true;
    lane.readSerial = ++m_serial;
    lane.readTopic = next.topic;
    lane.readBytes = next.bytes;
    // A data message may hold tens of MiB of JSON.
    const bool heartbeat = &lane == &m_heartbeats;
    lane.read = QtConcurrent::run(heartbeat ? &m_heartbeatReader : QThreadPool::globalInstance(),
                                  &readMessage, next.payload, heartbeat, senderId());
    whenFinished(lane.read, this, [this, &lane, serial = lane.readSerial](const FutureOutcome &) {
        if (!lane.reading || lane.readSerial != serial)
            return; // applyHeld took it over
        lane.reading = false;
        // Taken out, so the content is freed by the job that applies it.
        handle(lane.readTopic, takeRead(lane.read), lane.readBytes);
        readNext(lane);
    });
}

void MqttSyncDBService::handle(const QString &topic, ReadMessage message, qint64 bytes)
{
    if (topic == heartbeatTopic()) {
        m_heartbeats.held -= bytes;
        if (message.own)
            return;
        if (message.longestText > MaxHeartbeatTextChars) {
            VX_WARNING("[MQTT] op=heartbeat status=ignored reason=too-long chars="
                       << message.longestText << " limit=" << MaxHeartbeatTextChars);
            return;
        }
        heard(message.device);
        return;
    }
    if (message.own) {
        m_data.held -= bytes;
        return;
    }
    if (isMaster())
        send(confirmTopic(), {{QStringLiteral("message_uuid"), message.messageUuid}});
    if (message.content.isEmpty()) {
        m_data.held -= bytes;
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
    const DataToApply next = m_toApply.dequeue();
    m_applying = true;
    m_applySerial = ++m_serial;
    m_applyingBytes = next.bytes;
    m_applyJob = m_updater.update(next.content);
    // The updater logs what failed itself.
    whenFinished(m_applyJob, this, [this, serial = m_applySerial](const FutureOutcome &) {
        if (!m_applying || m_applySerial != serial)
            return; // applyHeld saw it end
        applyFinished();
        applyNext();
        readNext(m_data);
    });
}

void MqttSyncDBService::applyFinished()
{
    m_applying = false;
    m_applyJob = QFuture<void>();
    m_data.held -= m_applyingBytes;
    m_applyingBytes = 0;
}

bool MqttSyncDBService::appliedWhole()
{
    try {
        m_applyJob.waitForFinished(); // rethrows its failure
        return !m_applyJob.isCanceled();
    } catch (...) {
        return false;
    }
}

// The data held (libmosquitto has acknowledged it to the broker, the master
// has confirmed it) is applied here and now, in order, one batch at a time,
// until the deadline that the first call sets, for the stop and the
// destruction after it. The updater's jobs give up at that deadline, so the
// batch running then is waited for and ends soon after it, failed if it was
// not stored; the rest is dropped. Heartbeats are left: they say nothing
// once the service stops.
void MqttSyncDBService::applyHeld()
{
    if (!m_stopping) {
        m_stopping = true;
        m_stopDeadline = QDeadlineTimer(m_stopApplyMs);
        m_updater.giveUpAt(m_stopDeadline);
    }
    if (heldMessages() == 0)
        return;
    QElapsedTimer took;
    took.start();
    int applied = 0;
    int failed = 0;
    for (;;) {
        if (!m_stopDeadline.hasExpired())
            applyNext();
        if (m_applying) {
            // Past the deadline the job gives up: it is waited for, so that
            // its outcome is known and nothing of it outlives the service.
            if (!m_updater.waitForJobs(m_stopDeadline))
                m_updater.waitForJobs();
            ++(appliedWhole() ? applied : failed);
            applyFinished();
            continue;
        }
        if (m_stopDeadline.hasExpired())
            break;
        if (m_data.reading) {
            while (!m_data.read.isFinished() && !m_stopDeadline.hasExpired())
                QThread::msleep(2);
            if (!m_data.read.isFinished())
                break; // its job ends by itself, unread
            m_data.reading = false;
            handle(m_data.readTopic, takeRead(m_data.read), m_data.readBytes);
        } else if (!m_data.inbox.isEmpty()) {
            const Incoming next = m_data.inbox.dequeue();
            handle(next.topic, readMessage(next.payload, false, senderId()), next.bytes);
        } else {
            break;
        }
    }
    const int dropped = int(m_data.inbox.size() + m_toApply.size()) + (m_data.reading ? 1 : 0);
    if (dropped > 0) {
        VX_WARNING("[MQTT] op=stop status=dropped reason=timeout messages="
                   << dropped << " applied=" << applied << " failed=" << failed
                   << " limit_ms=" << m_stopApplyMs);
        m_data.reading = false;
        m_data.inbox.clear();
        m_toApply.clear();
        m_data.held = 0;
    } else if (failed > 0) {
        VX_WARNING("[MQTT] op=stop status=error applied=" << applied << " failed=" << failed
                                                          << " ms=" << took.elapsed());
    } else {
        VX_INFO("[MQTT] op=stop status=ok applied=" << applied << " failed=0 ms=" << took.elapsed());
    }
    // What the jobs said on their way (the rows for the server, the tables
    // to reload) is passed on while the owner still listens.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool MqttSyncDBService::isListed(int terminalUserId) const
{
    // This terminal is not in its own list.
    if (terminalUserId < 0 || terminalUserId == env->terminalConfig.get().user_id)
        return false;
    const PointTerminalConfig listed = env->pointTerminalConfig.get();
    return std::any_of(listed.terminals.cbegin(), listed.terminals.cend(),
                       [terminalUserId](const PointTerminal &terminal) {
                           return terminal.terminal_user_id == terminalUserId;
                       });
}

int MqttSyncDBService::unlistedHeard() const
{
    return int(std::count_if(m_heard.cbegin(), m_heard.cend(),
                             [](const Heard &heard) { return heard.listedId < 0; }));
}

void MqttSyncDBService::heard(const LocalDevice &device)
{
    // Without a uuid it could not be told gone when it falls silent.
    if (device.uuid.isEmpty())
        return;
    const QPair<QString, QString> key(device.uuid, device.type);
    const int listedId = isListed(device.real_terminal_user_id) ? device.real_terminal_user_id : -1;
    const auto found = m_heard.constFind(key);
    const bool countedAlready = found != m_heard.constEnd() && found->listedId < 0;
    if (listedId < 0 && !countedAlready && unlistedHeard() >= MaxHeardDevices) {
        if (!m_heardListFull)
            VX_WARNING("[MQTT] op=heartbeat status=ignored reason=too-many-devices uuid="
                       << device.uuid << " limit=" << MaxHeardDevices);
        m_heardListFull = true;
        return;
    }
    // A listed terminal holds one place: heard under another uuid, the
    // earlier one is gone (the list shows the terminal's row, matched by id).
    QList<QPair<QString, QString>> replaced;
    if (listedId >= 0) {
        for (auto it = m_heard.begin(); it != m_heard.end();) {
            if (it->listedId == listedId && it.key() != key) {
                replaced << it.key();
                it = m_heard.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_heard.insert(key, {m_clock.elapsed(), listedId});
    if (!m_silenceTimer.isActive())
        m_silenceTimer.start();
    emit heartbitDevice(device);
    reportGone(replaced);
}

void MqttSyncDBService::reportGone(const QList<QPair<QString, QString>> &devices)
{
    for (const auto &[uuid, type] : devices) {
        VX_DEBUG("[MQTT] op=heartbeat status=silent uuid=" << uuid << " type=" << type);
        emit deviceSilent(uuid, type);
    }
}

void MqttSyncDBService::dropSilentDevices()
{
    const qint64 now = m_clock.elapsed();
    QList<QPair<QString, QString>> silent;
    for (auto it = m_heard.begin(); it != m_heard.end();) {
        if (now - it->at < m_deviceSilenceMs) {
            ++it;
            continue;
        }
        silent << it.key();
        it = m_heard.erase(it);
    }
    if (unlistedHeard() < MaxHeardDevices)
        m_heardListFull = false;
    if (m_heard.isEmpty())
        m_silenceTimer.stop();
    reportGone(silent);
}
