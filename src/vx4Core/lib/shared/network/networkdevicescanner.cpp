#include "networkdevicescanner.h"

#include "shared/logging.h"
#include "shared/network/networkinterfaces.h"

#include <QTcpSocket>
#include <QTimer>

NetworkDeviceScanner::NetworkDeviceScanner(const QList<QHostAddress> &hosts,
                                           const QList<int> &ports, QObject *parent)
    : QObject(parent)
{
    for (const QHostAddress &host : hosts) {
        for (int port : ports)
            m_pairs.append({host, quint16(port)});
    }
}

void NetworkDeviceScanner::start()
{
    if (m_pairs.isEmpty()) {
        VX_WARNING("[NETWORK] op=scan status=error reason=addresses-empty");
        emit finished();
        return;
    }
    if (m_socket)
        return; // one probe at a time
    if (m_index >= m_pairs.size()) {
        // The pass is over; only stop() begins a new one.
        emit finished();
        return;
    }

    const Endpoint &pair = m_pairs.at(m_index);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QAbstractSocket::stateChanged, this,
            &NetworkDeviceScanner::onTcpSocketStateChanged);

    auto *timer = new QTimer(m_socket);
    timer->setSingleShot(true);
    timer->setInterval(probeTimeoutMs);
    connect(timer, &QTimer::timeout, m_socket, &QAbstractSocket::abort);

    QTcpSocket *socket = m_socket;
    socket->setProperty("Host", pair.first.toString());
    socket->setProperty("Port", pair.second);
    socket->connectToHost(pair.first, pair.second, QIODevice::ReadWrite);
    // A refusal can end this probe inside connectToHost already.
    if (m_socket == socket)
        timer->start();
}

void NetworkDeviceScanner::onTcpSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (!m_socket
        || (socketState != QAbstractSocket::ConnectedState
            && socketState != QAbstractSocket::UnconnectedState))
        return;

    ++m_index;
    if (socketState == QAbstractSocket::ConnectedState) {
        const QString host = m_socket->property("Host").toString();
        const quint16 port = quint16(m_socket->property("Port").toUInt());
        QJsonObject device = deviceJsonForEndpoint(QHostAddress(host), port);
        device.insert(QStringLiteral("connectionType"), QStringLiteral("ip"));
        emit newDevice(device);
    }
    releaseSocket();

    if (m_index < m_pairs.size())
        start();
    else
        emit finished();
}

void NetworkDeviceScanner::stop()
{
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        disconnect(socket, nullptr, this, nullptr);
        m_socket = nullptr;
        socket->abort();
        socket->deleteLater();
    }
    m_index = 0;
}

void NetworkDeviceScanner::releaseSocket()
{
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    if (auto *timer = socket->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    socket->deleteLater();
}
