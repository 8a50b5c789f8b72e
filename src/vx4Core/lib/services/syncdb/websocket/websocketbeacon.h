#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class QUdpSocket;

// Where one round of announcements goes: the broadcast addresses of each
// network (a network counts once however many addresses it has), and copies
// that are sent but not counted.
struct BeaconTargets
{
    QList<QList<QHostAddress>> networks;
    QList<QHostAddress> uncounted;
};

// Lets the terminals of a point find each other's peer servers: announces
// this terminal's peer-server port by UDP broadcast at start and after every
// network change, answers the announcements of others directly, and reports
// every terminal it hears. Keeps no list of peers.
class WebSocketBeacon : public QObject
{
    Q_OBJECT
public:
    using TargetProvider = std::function<BeaconTargets()>;
    static constexpr quint16 DefaultDiscoveryPort = 45678;

    // The default targets (defaultTargets) are asked anew at each round.
    WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent = nullptr);
    WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, TargetProvider targets,
                    QObject *parent = nullptr);

    void setTargetProvider(TargetProvider targets);
    bool isBound() const { return socket != nullptr; }

    // VX4_DISCOVERY_PORT when it holds a port, else 45678.
    static quint16 configuredDiscoveryPort();
    // VX4_BEACON_OFF=1: discovery is off and no UDP socket is opened.
    static bool isSwitchedOff();
    // The comma list of VX4_BEACON_TARGETS, each address one network, when
    // set; otherwise interfaceTargets().
    static BeaconTargets defaultTargets();
    // The broadcast address of every IPv4 network on the interfaces that are
    // up, running and not loopback, plus an uncounted copy to 127.0.0.1 for
    // other processes of this machine.
    static BeaconTargets interfaceTargets();

public Q_SLOTS:
    void start();
    void stop();
    void onDatagramReceived();
    void onNetworkChanged();

Q_SIGNALS:
    void peerDiscovered(QString host, ushort wsPort);
    void waitingForNetwork();
    void networkAvailable();

private:
    bool bindSocket();
    void refreshLocalAddresses();
    int broadcast();
    void sendAck(const QHostAddress &address, quint16 port);
    void subscribeToNetworkChanges();

    quint16 discoveryPort;
    quint16 wsPort;
    QUdpSocket *socket = nullptr; // child; null while unbound
    QStringList localAddresses;   // tells this beacon's own datagrams apart
    bool isWaitingForNetwork = false;
    bool running = false;
    TargetProvider targets;
};
