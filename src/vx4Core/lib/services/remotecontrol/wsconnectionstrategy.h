#pragma once

#include "services/remotecontrol/iconnectionstrategy.h"

#include <QAbstractSocket>

class QWebSocket;

// The WebSocket video channel: every frame is one binary message.
class WsConnectionStrategy : public IConnectionStrategy
{
    Q_OBJECT
public:
    explicit WsConnectionStrategy(QObject *parent = nullptr);
    ~WsConnectionStrategy() override;

    void setup(const QString &serverUrl, quint16 udpPort, const QString &token,
               const QString &videoUrl, const QString &roomCode) override;
    void connect() override;
    void sendImage(const QByteArray &image) override;
    void cleanup() override;
    bool isConnected() const override;

public Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

private:
    QWebSocket *m_socket; // owned (child)
    QString m_serverUrl;
    QString m_token;
    QString m_videoUrl;
    bool m_connected = false;
};
