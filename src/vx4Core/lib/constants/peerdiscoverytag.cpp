#include "constants/peerdiscoverytag.h"

namespace PeerDiscoveryTag {
const QByteArray VQPEER = QByteArrayLiteral("VQPEER:");
const QByteArray VQPEER_ACK = QByteArrayLiteral("VQPEER-ACK:");
}
