#pragma once

#include "entities/sync.h"
#include "models/localdevice.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/shared/entitiesupdater.h"

#include <QMutex>
#include <QTimer>

class AppEnv;
class LogicService;

// The MQTT back end of the local synchronisation: sends this terminal's
// journal rows to the point's topic (debounced), applies what the other
// terminals send, and announces this terminal by heartbeat. The master also
// acknowledges every data message it receives. The rows to send come from
// the journal model's `inserted`.
class MqttSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 1500;
    static constexpr int HeartbeatMs = 5000;
    static constexpr int DefaultOfflineCheckMs = 30000;

    MqttSyncDBService(AppEnv *env, LogicService *logicService, QObject *parent = nullptr);
    ~MqttSyncDBService() override;

    bool isConnect() const override;
    QString senderId() const;
    QString pointTopic() const { return m_pointTopic; }
    MqttClient::ClientState clientState() const { return m_client.state(); }

    // Tests shorten the timers; the defaults are the ones above.
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    void setHeartbeatInterval(int ms) { m_heartbeatTimer.setInterval(ms); }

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
};
