#pragma once

#include "services/remotecontrol/iconnectionstrategy.h"

#include <QFuture>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QUdpSocket>
#include <atomic>

// The UDP video channel: registers with the relay by a text datagram and
// cuts every frame into numbered datagrams of at most 1216 bytes, sent by one
// job of the global thread pool at a time. One lock guards every use of the
// socket; the GUI thread never waits for it (answers that arrive during a
// send are read once the job is done), and a channel is never destroyed
// under a running job. A host name is resolved before registering; a host
// that cannot be resolved is reported through errorOccurred.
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
    void registerWithRelay();
    void onResolved(const QHostInfo &info);
    void sendFrame(const QByteArray &image);
    void sendFrameLocked(const QByteArray &image);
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
    int m_lookupId = -1; // a host name lookup in flight
    // Set by the GUI thread when it left answers unread because a job held
    // the lock; the job then asks for them to be read.
    std::atomic<bool> m_readPending{false};
};
