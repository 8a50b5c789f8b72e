#pragma once

#include "entities/sync.h"
#include "models/localdevice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/shared/entitiesupdater.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QTimer>

class AppEnv;
class LogicService;

// The MQTT back end of the local synchronisation: sends this terminal's
// journal rows to the point's topic (debounced), applies what the other
// terminals send, and announces this terminal by heartbeat. The master also
// acknowledges every data message it receives. The rows to send come from
// the journal model's `inserted`.
// Received messages are read off the GUI thread one at a time, in the order
// they came, and their data applied one batch at a time; a terminal that has
// sent no heartbeat for DeviceSilenceMs is reported gone.
class MqttSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 1500;
    static constexpr int HeartbeatMs = 5000;
    static constexpr int DefaultOfflineCheckMs = 30000;
    static constexpr int DeviceSilenceMs = 30000;
    // Terminals heard at once (the peer mesh's limit of registered ones): a
    // heartbeat of one more is ignored until another falls silent.
    static const int MaxHeardDevices;
    // Payload bytes received and not yet handled (read and applied), the
    // peer mesh's limit: a message that would cross it is dropped.
    static const qint64 MaxHeldBytes;

    MqttSyncDBService(AppEnv *env, LogicService *logicService, QObject *parent = nullptr);
    ~MqttSyncDBService() override;

    bool isConnect() const override;
    QString senderId() const;
    QString pointTopic() const { return m_pointTopic; }
    MqttClient::ClientState clientState() const { return m_client.state(); }

    // Tests shorten the timers; the defaults are the ones above.
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    void setHeartbeatInterval(int ms) { m_heartbeatTimer.setInterval(ms); }
    void setDeviceSilence(int ms);

Q_SIGNALS:
    void generalShiftOpen();
    void generealShiftClose();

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
    void stop() override;
    // Replaces the pending rows with these and sends them after the debounce.
    void manualPublish(const QList<Sync> &syncList);
    void forceSync() override;

private:
    struct Incoming
    {
        QString topic;
        QByteArray payload;
    };
    struct DataToApply
    {
        QJsonObject content;
        qint64 bytes = 0; // of the payload it came in
    };
    // What a received payload says, as far as the service acts on it.
    struct ReadMessage
    {
        QString from;
        QString messageUuid; // data messages
        QJsonObject content; // data messages
        LocalDevice device;  // heartbeats
    };
    static ReadMessage readMessage(const QByteArray &payload, bool heartbeat);

    void readNext();
    void handle(const QString &topic, ReadMessage message, qint64 bytes);
    void applyNext();
    void release(qint64 bytes);
    void heard(const LocalDevice &device);
    void dropSilentDevices();

    QString heartbeatTopic() const;
    QString confirmTopic() const;
    bool isMaster() const;
    int offlineCheckMs() const;
    int send(const QString &topic, const QJsonObject &message);

    LogicService *m_logicService; // not owned
    QString m_senderPrefix;       // the application's short name and "-"
    MqttClient m_client;
    QString m_topicFilter;
    QString m_pointTopic;
    int m_qos = 1;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    QMutex m_pendingMutex;
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;       // a burst of rows becomes one message
    EntitiesUpdater m_updater;

    QQueue<Incoming> m_inbox;     // received, waiting to be read
    bool m_reading = false;       // a payload is being parsed on the pool
    QQueue<DataToApply> m_toApply; // read, waiting for the updater
    bool m_applying = false;      // an updater job runs
    qint64 m_heldBytes = 0;       // payloads in m_inbox, being read or applied

    QElapsedTimer m_clock;
    QHash<QString, qint64> m_heardAt; // device uuid -> m_clock time of its last heartbeat
    QTimer m_silenceTimer;
    int m_deviceSilenceMs = DeviceSilenceMs;
    bool m_heardListFull = false; // said once until there is room again
};
