#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpSocket;

// Probes (address, port) pairs one at a time with a TCP connect and reports
// every pair that accepts the connection as a found device.
class NetworkDeviceScanner : public QObject
{
    Q_OBJECT
public:
    using Endpoint = QPair<QHostAddress, quint16>;

    // Pairs host-major: every port of the first host, then of the next.
    NetworkDeviceScanner(const QList<QHostAddress> &hosts, const QList<int> &ports,
                         QObject *parent = nullptr);

    const QList<Endpoint> &pairs() const { return m_pairs; }

    int probeTimeoutMs = 300;

signals:
    void newDevice(const QJsonObject &device);
    void finished();

public slots:
    // Probes the pair at the current index; the next follows when it ends.
    void start();
    // Ends the probe under way without a report and goes back to the first pair.
    void stop();
    void onTcpSocketStateChanged(QAbstractSocket::SocketState socketState);

private:
    void releaseSocket();

    QList<Endpoint> m_pairs;
    int m_index = 0;
    QTcpSocket *m_socket = nullptr;
};
