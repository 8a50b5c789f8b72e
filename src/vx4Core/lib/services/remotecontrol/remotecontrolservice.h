#pragma once

#include "appcore/iservice.h"
#include "services/remotecontrol/eventfactory.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

class AppEnv;
class EventManager;
class FpsRater;
class IConnectionStrategy;
class QEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QQmlApplicationEngine;
class QQuickWindow;
class QWebSocket;
class RemoteControlConfig;

// Lets a support operator watch the application window and drive it: asks
// the remote-control server for a room, opens the event channel and a video
// channel, streams the window as JPEG frames at the pacer's rate and turns
// the operator's input into events of that window. Every step is announced
// through changeStatus. The bearer token goes only to the configured server's
// host and never into a log line.
class RemoteControlService : public IService
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    explicit RemoteControlService(AppEnv *env, QObject *parent = nullptr);
    ~RemoteControlService() override;

    // The window to stream and drive: the engine's first root object, now or
    // as soon as the engine has created it.
    void attachEngine(QQmlApplicationEngine *engine);

    bool isConnected() const { return m_isConnected; }

    static constexpr int defaultRoomTimeoutMs = 30000;
    // The room reply holds three short strings: a longer one is refused
    // while it downloads.
    static constexpr qint64 maxRoomReplyBytes = 64 * 1024;
    // How long the room request may go without an answer.
    void setRoomTimeout(int milliseconds);

Q_SIGNALS:
    void isConnectedChanged();
    void remoteMouseMove(QPoint p);
    void changeStatus(QString status, QVariant data = QVariant());

public Q_SLOTS:
    void onConnectionVideoError(QString error);
    void onReceiverVideoConnected();
    void onConnectedVideo();
    void onDisconnectedVideo();
    void onConnectedEvent();
    void onDisconnectedEvent();
    void onEventError(QAbstractSocket::SocketError error);
    void captureAndSendScreen(int quality);
    void eventRecived(QByteArray message);
    void sendEvent(QEvent *event);
    void serverEvent(EventFactory::EventSource e);
    void run() override;
    void start();
    void stop() override;

private:
    void setWindow(QObject *root);
    void onRoomReply(QNetworkReply *reply);
    // Forgets the room request in flight, so its reply opens nothing.
    void dropRoomRequest();
    void refuseStart(const QString &text);
    void createVideoStrategy();
    void destroyStrategy();

    AppEnv *m_env; // not owned
    QPointer<QQuickWindow> m_window;
    IConnectionStrategy *m_strategy = nullptr; // owned (child)
    QString m_typeConnection;
    QWebSocket *m_eventSocket; // owned (child)
    bool m_isConnected = false;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FpsRater> m_fpsRater;
    QString m_roomCode;
    QString m_videoUrl;
    bool m_receiverConnected = false;
    // The room request in flight; start() and stop() drop it so no channel
    // opens after.
    QPointer<QNetworkReply> m_roomReply;
    int m_roomTimeoutMs = defaultRoomTimeoutMs;
};
