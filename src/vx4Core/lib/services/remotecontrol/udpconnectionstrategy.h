#pragma once

#include "services/remotecontrol/iconnectionstrategy.h"

#include <QFuture>
#include <QHostAddress>
#include <QMutex>
#include <QUdpSocket>

// The UDP video channel: registers with the relay by a text datagram and
// cuts every frame into numbered datagrams of at most 1216 bytes, sent by one
// job of the global thread pool at a time. One lock guards every use of the
// socket; a channel is never destroyed under a running job.
class UdpConnectionStrategy : public IConnectionStrategy
{
    Q_OBJECT
public:
    explicit UdpConnectionStrategy(QObject *parent = nullptr);
    ~UdpConnectionStrategy() override;

    void setup(const QString &serverUrl, quint16 udpPort, const QString &token,
               const QString &videoUrl, const QString &roomCode) override;
    void connect() override;
    void sendImage(const QByteArray &image) override;
    void cleanup() override;
    bool isConnected() const override;

public Q_SLOTS:
    void onRegistrationResponse();

private:
    void sendFrame(const QByteArray &image);
    void finish();

    QMutex m_sendLock;
    QFuture<void> m_sendJob;
    QUdpSocket m_socket;
    QString m_targetHost;
    QHostAddress m_targetAddress;
    quint16 m_targetPort = 0;
    QString m_roomCode;
    int m_payloadSize = 1200;
    quint32 m_nextFrameNumber = 1;
    QByteArray m_magic = QByteArrayLiteral("IMG0");
    int m_headerSize = 16;
    bool m_registered = false;
};
