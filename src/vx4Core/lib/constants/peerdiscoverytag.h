#pragma once

#include <QByteArray>

// Beginnings of the UDP peer-discovery datagrams; the sender's WebSocket port
// follows in decimal. The tags differ at their seventh byte, so neither kind
// of datagram begins with the other's tag.
namespace PeerDiscoveryTag {
extern const QByteArray VQPEER;     // an announcement
extern const QByteArray VQPEER_ACK; // the answer to one
}
