#include "websocketbeacon.h"

#include "constants/peerdiscoverytag.h"
#include "shared/logging.h"
#include "shared/network/networkinterfaces.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {
const char *const DISCOVERY_PORT_VARIABLE = "VX4_DISCOVERY_PORT";
const char *const BEACON_OFF_VARIABLE = "VX4_BEACON_OFF";
const char *const BEACON_TARGETS_VARIABLE = "VX4_BEACON_TARGETS";

// Only the first attempt loads the backend; every beacon shares its outcome.
bool beaconNetworkInformationLoaded()
{
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    return loaded;
}
}

WebSocketBeacon::WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent)
    : WebSocketBeacon(discoveryPort, wsPort, &WebSocketBeacon::defaultTargets, parent)
{
}

WebSocketBeacon::WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, TargetProvider targets,
                                 QObject *parent)
    : QObject(parent), discoveryPort(discoveryPort), wsPort(wsPort), targets(std::move(targets))
{
}

void WebSocketBeacon::setTargetProvider(TargetProvider provider)
{
    targets = std::move(provider);
}

quint16 WebSocketBeacon::configuredDiscoveryPort()
{
    if (!qEnvironmentVariableIsSet(DISCOVERY_PORT_VARIABLE))
        return DefaultDiscoveryPort;
    bool ok = false;
    const quint16 port = qEnvironmentVariable(DISCOVERY_PORT_VARIABLE).toUShort(&ok);
    if (!ok || port == 0) {
        VX_WARNING("[SYNCDB] op=beacon status=error reason=bad-discovery-port value="
                   << qEnvironmentVariable(DISCOVERY_PORT_VARIABLE));
        return DefaultDiscoveryPort;
    }
    return port;
}

bool WebSocketBeacon::isSwitchedOff()
{
    return qEnvironmentVariableIntValue(BEACON_OFF_VARIABLE) == 1;
}

BeaconTargets WebSocketBeacon::defaultTargets()
{
    const QString listed = qEnvironmentVariable(BEACON_TARGETS_VARIABLE).trimmed();
    if (listed.isEmpty())
        return interfaceTargets();
    BeaconTargets chosen;
    const QStringList entries = listed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QHostAddress address = writtenAddress(entry.trimmed());
        if (address.protocol() != QAbstractSocket::IPv4Protocol) {
            VX_WARNING("[SYNCDB] op=beacon status=error reason=bad-target value=" << entry);
            continue;
        }
        chosen.networks.append({address});
    }
    return chosen;
}

BeaconTargets WebSocketBeacon::interfaceTargets()
{
    BeaconTargets chosen;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        // The broadcast capability flag is not consulted: some drivers omit it.
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        QList<QHostAddress> network;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.broadcast().isNull())
                continue;
            network.append(entry.broadcast());
        }
        if (!network.isEmpty())
            chosen.networks.append(network);
    }
    chosen.uncounted.append(QHostAddress(QHostAddress::LocalHost));
    return chosen;
}

void WebSocketBeacon::start()
{
    if (isSwitchedOff()) {
        VX_DEBUG("[SYNCDB] op=beacon status=off");
        return;
    }
    running = true;
    refreshLocalAddresses();
    subscribeToNetworkChanges();
    if (!bindSocket()) {
        isWaitingForNetwork = true;
        emit waitingForNetwork();
        return;
    }
    VX_DEBUG("[SYNCDB] op=start status=ok discovery-port=" << discoveryPort
                                                           << " ws-port=" << wsPort);
    if (broadcast() > 0)
        return;
    if (isWaitingForNetwork)
        return;
    VX_WARNING("[SYNCDB] op=beacon status=waiting-for-network reason=no-broadcast-interfaces");
    isWaitingForNetwork = true;
    emit waitingForNetwork();
}

void WebSocketBeacon::stop()
{
    running = false;
    if (socket) {
        socket->close();
        socket->deleteLater();
        socket = nullptr;
    }
}

bool WebSocketBeacon::bindSocket()
{
    if (socket)
        return true;
    auto *udp = new QUdpSocket(this);
    // Shared: other terminals' processes on this machine listen on the same port.
    if (!udp->bind(QHostAddress::AnyIPv4, discoveryPort,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        VX_WARNING("[SYNCDB] op=start status=error reason=udp-bind-failed port=" << discoveryPort);
        udp->deleteLater();
        return false;
    }
    connect(udp, &QUdpSocket::readyRead, this, &WebSocketBeacon::onDatagramReceived);
    socket = udp;
    return true;
}

void WebSocketBeacon::refreshLocalAddresses()
{
    localAddresses.clear();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                localAddresses.append(entry.ip().toString());
        }
    }
    localAddresses.append(QStringLiteral("127.0.0.1"));
}

int WebSocketBeacon::broadcast()
{
    if (!socket)
        return 0;
    const QByteArray announcement = PeerDiscoveryTag::VQPEER + QByteArray::number(wsPort);
    const BeaconTargets round = targets ? targets() : BeaconTargets();
    int count = 0;
    for (const QList<QHostAddress> &network : round.networks) {
        for (const QHostAddress &address : network)
            socket->writeDatagram(announcement, address, discoveryPort);
        if (!network.isEmpty())
            ++count;
    }
    for (const QHostAddress &address : round.uncounted)
        socket->writeDatagram(announcement, address, discoveryPort);
    return count;
}

void WebSocketBeacon::onDatagramReceived()
{
    while (socket && socket->hasPendingDatagrams()) {
        QByteArray datagram;
        datagram.resize(qMax<qint64>(socket->pendingDatagramSize(), 0));
        QHostAddress sender;
        quint16 senderPort = 0;
        socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);

        // The tags differ at their seventh byte: at most one matches.
        const bool isAnnouncement = datagram.startsWith(PeerDiscoveryTag::VQPEER);
        const bool isAnswer = datagram.startsWith(PeerDiscoveryTag::VQPEER_ACK);
        if (!isAnnouncement && !isAnswer)
            continue;
        const QByteArray digits =
            datagram.mid((isAnnouncement ? PeerDiscoveryTag::VQPEER : PeerDiscoveryTag::VQPEER_ACK).size());
        bool ok = false;
        const ushort port = digits.toUShort(&ok, 10);
        if (!ok || port == 0)
            continue;

        bool isIPv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
        const QString host = isIPv4 ? QHostAddress(ipv4).toString() : sender.toString();
        if (port == wsPort && localAddresses.contains(host))
            continue; // our own announcement, heard back

        if (isAnnouncement)
            sendAck(sender, senderPort);
        emit peerDiscovered(host, port);
    }
}

void WebSocketBeacon::sendAck(const QHostAddress &address, quint16 port)
{
    if (socket)
        socket->writeDatagram(PeerDiscoveryTag::VQPEER_ACK + QByteArray::number(wsPort), address, port);
}

void WebSocketBeacon::onNetworkChanged()
{
    if (!running)
        return;
    refreshLocalAddresses();
    if (!bindSocket())
        return;
    const int count = broadcast();
    VX_DEBUG("[SYNCDB] op=network-changed beacon-interfaces=" << count);
    if (count > 0 && isWaitingForNetwork) {
        isWaitingForNetwork = false;
        emit networkAvailable();
    } else if (count == 0 && !isWaitingForNetwork) {
        isWaitingForNetwork = true;
        emit waitingForNetwork();
    }
}

void WebSocketBeacon::subscribeToNetworkChanges()
{
    QNetworkInformation *information =
        beaconNetworkInformationLoaded() ? QNetworkInformation::instance() : nullptr;
    if (!information) {
        VX_WARNING("[SYNCDB] op=beacon status=no-network-information-backend");
        return;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &WebSocketBeacon::onNetworkChanged, Qt::UniqueConnection);
    connect(information, &QNetworkInformation::transportMediumChanged, this,
            &WebSocketBeacon::onNetworkChanged, Qt::UniqueConnection);
}
