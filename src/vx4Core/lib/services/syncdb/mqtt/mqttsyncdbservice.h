#pragma once

#include "entities/sync.h"
#include "models/localdevice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/shared/entitiesupdater.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class AppEnv;
class InstallationIdLock;
class LogicService;

// The MQTT back end of the local synchronisation: sends this terminal's
// journal rows to the point's topic (debounced), applies what the other
// terminals send, and announces this terminal by heartbeat. The master also
// acknowledges every data message it receives. The rows to send come from
// the journal model's `inserted`.
// Received messages are read off the GUI thread one at a time, in the order
// they came, and their data applied one batch at a time; a data message is
// read only once the batch before it is applied, so what the data holds is
// its text plus one batch in its parsed form (several times its text).
// Heartbeats are read beside the data, on a thread and within a budget of
// their own, so a backlog of data never holds them up. A device that has
// sent no heartbeat for DeviceSilenceMs is reported silent. Whatever data is
// held when the service stops is applied before stop() returns (StopApplyMs
// at most).
class MqttSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 1500;
    static constexpr int HeartbeatMs = 5000;
    static constexpr int DefaultOfflineCheckMs = 30000;
    static constexpr int DeviceSilenceMs = 30000;
    // Devices heard at once that the point's terminal list does not name
    // (the peer mesh's limit of registered ones), told apart by uuid and
    // type as the known-devices list tells them apart: a heartbeat of one
    // more is ignored until another falls silent. A listed terminal's
    // heartbeat is always taken; it holds one place, under its latest uuid.
    static const int MaxHeardDevices;
    // The texts of a heartbeat that the device list keeps (uuid, type and
    // name) have at most this many characters, and a heartbeat at most
    // MaxHeartbeatBytes: a bigger one is ignored with one line.
    static constexpr int MaxHeartbeatTextChars = 1024;
    static constexpr qint64 MaxHeartbeatBytes = 64 * 1024;
    // An acknowledgement echoes a `message_uuid` of at most this many
    // characters (a uuid has 36); a longer one is echoed as empty text.
    static constexpr int MaxMessageUuidChars = 64;
    // Data bytes received and not yet handled (read and applied), the peer
    // mesh's limit: a data message that would cross it is dropped. Beside
    // them the data holds one batch read.
    static const qint64 MaxHeldBytes;
    // Heartbeat bytes received and not yet read, apart from the data.
    static constexpr qint64 MaxHeldHeartbeatBytes = 1024 * 1024;
    // How long stop() may take to apply the data it holds, and the
    // destruction after it too: one deadline from the first of them. The
    // batch being applied then gives up (its job waits for the database no
    // longer); what is left is dropped, and one line counts the batches
    // applied, failed and dropped.
    static constexpr int StopApplyMs = EntitiesUpdater::StopDeadlineMs;

    MqttSyncDBService(AppEnv *env, LogicService *logicService, QObject *parent = nullptr);
    // Applies what is still held, within the deadline of the stop before it.
    ~MqttSyncDBService() override;

    bool isConnect() const override;
    QString senderId() const;
    QString pointTopic() const { return m_pointTopic; }
    MqttClient::ClientState clientState() const { return m_client.state(); }
    // Whether the connection holds off reading from the broker until this
    // thread takes what was received (see MqttClient::MaxQueuedBytes).
    bool receivingHeld() const { return m_client.readingHeld(); }
    // Data messages received and not yet applied (waiting, being read or
    // being applied).
    int heldMessages() const;
    // How this terminal, while master, journals the rows it receives for
    // the server; taken by the next run(). Without one, the rows are
    // handed on with needBackSync.
    void setBackSyncJournal(EntitiesUpdater::Journal journal) { m_backSyncJournal = std::move(journal); }

    // Tests shorten the timers and the budget; the defaults are the ones above.
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    void setHeartbeatInterval(int ms) { m_heartbeatTimer.setInterval(ms); }
    void setDeviceSilence(int ms);
    void setHeldBytesBudget(qint64 bytes) { m_data.limit = bytes; }
    void setStopApplyTime(int ms) { m_stopApplyMs = ms; }
    // Taken by the next connection.
    void setKeepAliveSeconds(int seconds) { m_client.setKeepAliveSeconds(seconds); }

    // The id the broker keeps this terminal's session under; empty: a
    // session of its own for each connection.
    QString clientId() const { return m_client.clientId(); }
    // Where the id of this installation is kept, made at the first run (and
    // again when another connection takes it) and locked while this service
    // uses it: beside the point database unless set. Taken by the next run()
    // that connects.
    void setInstallationIdFile(const QString &path) { m_installationIdFile = path; }

Q_SIGNALS:
    void generalShiftOpen();
    void generealShiftClose();
    // The device heard under this uuid and type has sent no heartbeat for
    // the silence time (or a listed terminal is heard under another uuid
    // now): the known-devices list drops it as it lists it.
    void deviceSilent(QString uuid, QString type);

public Q_SLOTS:
    // Wired to the journal's `inserted`: queues the rows for the next send.
    void publish(const QList<Sync> &syncs);
    void debouncePublish();
    void messageReceived(const QString &topic, const QByteArray &payload);
    void tryConnectMqtt();
    void mqttStateChanged();
    void heartbeatTimeout();
    void restart();
    void run() override;
    // Sends the rows waiting for the debounce, lets the connection go and
    // applies the data received so far.
    void stop() override;
    // Replaces the pending rows with these and sends them after the debounce.
    void manualPublish(const QList<Sync> &syncList);
    void forceSync() override;

private:
    // What a received payload says, as far as the service acts on it; no
    // text in it is longer than its limit.
    struct ReadMessage
    {
        bool own = false;    // sent by this terminal
        QString messageUuid; // data messages
        QJsonObject content; // data messages
        LocalDevice device;  // heartbeats
        int longestText = 0; // heartbeats: of uuid, type and name, in characters
    };
    struct Incoming
    {
        QString topic;
        QByteArray payload;
        qint64 bytes = 0; // what it counts against its lane's budget
    };
    // Received messages of one kind, read one at a time in the order they came.
    struct Lane
    {
        QQueue<Incoming> inbox;
        qint64 held = 0;  // bytes waiting, being read (data: or applied)
        qint64 limit = 0;
        bool reading = false;
        quint64 readSerial = 0;    // the read in flight
        QFuture<ReadMessage> read; // likewise
        QString readTopic;
        qint64 readBytes = 0;
    };
    struct DataToApply
    {
        QJsonObject content;
        qint64 bytes = 0; // what it counts against the data budget
    };
    static ReadMessage readMessage(const QByteArray &payload, bool heartbeat, const QString &ownId);
    static ReadMessage takeRead(QFuture<ReadMessage> &read);

    void readNext(Lane &lane);
    void handle(const QString &topic, ReadMessage message, qint64 bytes);
    void applyNext();
    void applyFinished();
    // Whether the batch being applied was stored; it has finished.
    bool appliedWhole();
    void applyHeld();
    void heard(const LocalDevice &device);
    bool isListed(int terminalUserId) const;
    int unlistedHeard() const;
    void reportGone(const QList<QPair<QString, QString>> &devices);
    void dropSilentDevices();

    QString sessionClientId();
    QString installationId();
    // An accepted connection ended: the broker closing two in a row soon
    // after they were made means another connection takes our id.
    void connectionEnded();
    // Another connection takes our id (a copy of this data folder): a new
    // installation id, kept, so that the two part for good.
    void renewInstallationId();

    QString heartbeatTopic() const;
    QString confirmTopic() const;
    bool isMaster() const;
    int offlineCheckMs() const;
    int send(const QString &topic, const QJsonObject &message);

    LogicService *m_logicService; // not owned
    QString m_senderPrefix;       // the application's short name and "-"
    MqttClient m_client;
    QString m_installationIdFile;
    QString m_installationIdPath; // the one read, while its lock is held
    QString m_installationId;     // read or made once (made again if taken over); empty: none usable
    bool m_installationIdRead = false;
    bool m_installationIdRenewed = false; // at most once a run
    std::unique_ptr<InstallationIdLock> m_installationLock;
    QElapsedTimer m_connectedFor; // valid while an accepted connection lasts
    int m_quickBrokerCloses = 0;
    bool m_sessionShared = false; // our id was taken and a new one could not be kept: none from then on
    QString m_topicFilter;
    QString m_pointTopic;
    int m_qos = 1;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    QMutex m_pendingMutex;
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;       // a burst of rows becomes one message
    EntitiesUpdater m_updater;
    EntitiesUpdater::Journal m_backSyncJournal;

    Lane m_data;                   // data messages
    Lane m_heartbeats;             // heartbeats
    // Reads heartbeats, one thread of its own: the global pool may be busy
    // (its jobs waiting for the database) longer than the silence time.
    QThreadPool m_heartbeatReader;
    QQueue<DataToApply> m_toApply; // read, waiting for the updater
    bool m_applying = false;       // an updater job runs
    QFuture<void> m_applyJob;      // that one
    quint64 m_applySerial = 0;     // which one
    qint64 m_applyingBytes = 0;    // of the batch it applies
    quint64 m_serial = 0;          // numbers reads and jobs, so that one finished by applyHeld is not finished twice
    int m_stopApplyMs = StopApplyMs;
    bool m_stopping = false;       // the first stop or the destruction came
    QDeadlineTimer m_stopDeadline; // set then, for both

    // A device heard by heartbeat, keyed by uuid and type.
    struct Heard
    {
        qint64 at = 0;      // m_clock time of its last heartbeat
        int listedId = -1;  // the listed terminal it speaks for, if any
    };
    QElapsedTimer m_clock;
    QHash<QPair<QString, QString>, Heard> m_heard;
    QTimer m_silenceTimer;
    int m_deviceSilenceMs = DeviceSilenceMs;
    bool m_heardListFull = false; // said once until there is room again
};
