#pragma once

#include "entities/sync.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "services/syncdb/websocket/websocketmessages.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTimer>
#include <QWebSocket>

class LogicService;

// A waiter handheld's link to one terminal of the point: keeps one WebSocket
// connection to the terminal named by the waiter configuration, introduces
// itself as a client, sends heartbeats, reconnects after a drop, sends its
// journalled changes in debounced batches and has flows run there. Every
// message received goes to the message handler. Lives on the GUI thread.
class WebSocketClient : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 1500;
    static constexpr int HeartbeatMs = 5000;
    static constexpr int ReconnectMs = 5000;
    static constexpr int ConnectionTimeoutMs = 10000;
    static constexpr int BacklogRows = 500;
    // A binary message is a gzip stream; it may inflate to no more than this.
    static constexpr qint64 MaxInflatedBytes = 64LL * 1024 * 1024;

    WebSocketClient(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WebSocketClient() override;

    // True exactly while the socket is connected.
    bool isConnect() const override;

    // Sends a runFlow request and returns its "request_id" (empty when it
    // could not be sent); the answer comes as flowResult carrying that id.
    QString requestRunFlow(const QString &flowName, const QJsonObject &args);
    void requestInitDb();
    // `to` is ignored: there is one connection.
    void sendMessage(const QJsonObject &object, const QString &to);

    // Tests shorten the timers; the defaults are the ones above.
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    void setHeartbeatInterval(int ms) { m_heartbeatTimer.setInterval(ms); }
    void setReconnectInterval(int ms) { m_reconnectMs = ms; }
    void setConnectionTimeout(int ms) { m_connectionTimer.setInterval(ms); }
    QStringList awaitedRequestIds() const { return m_pendingSyncRequests.keys(); }

Q_SIGNALS:
    void connectionError(QString title, QString message);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void publish(QList<Sync> syncs);
    void debouncePublish();
    void isSynced(QString requestId, bool ok);
    void clearPendingSyncRequests();
    // Sends the journal's unsent rows (at most BacklogRows), even none.
    void syncNotSyncking();
    void onConnected();
    void onDisconnected();
    void tryConnect();
    void heartbeatTimeout();
    void onConnectionTimeout();
    void onBinaryMessageReceived(QByteArray data);

private:
    void onSocketError(QAbstractSocket::SocketError error);
    void sendBatch(const QList<Sync> &rows);
    void sendHandshake();

    WebSocketIOHandler m_handler;
    WebSocketMessages m_messages;
    QMutex m_pendingMutex; // guards m_pendingSyncs
    QList<Sync> m_pendingSyncs;
    QTimer m_debounceTimer;
    QHash<QString, QStringList> m_pendingSyncRequests; // request id -> journal row uuids
    QWebSocket m_socket;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    int m_reconnectMs = ReconnectMs;
    QTimer m_connectionTimer;
    bool m_stopping = false; // the next disconnection was asked for
};
