#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

// This machine's IPv4 addresses on interfaces that are up and not loopback,
// in the system's order, without loopback, link-local (169.254.0.0/16) and
// multicast (224.0.0.0/4) addresses.
QStringList localIPv4Addresses();

// The first candidate that parses as an address and lies in the IPv4 subnet
// of an address of this machine (interfaces up and not loopback); empty text
// when none does.
QString firstAddressInLocalSubnet(const QStringList &candidates);

// One {"name", "ip", "mask"} object per IPv4 address of every interface that
// is up, not loopback and of type Ethernet, Wi-Fi or unknown, in the system's
// order: what support staff need to find this machine on the point's network.
QJsonArray localNetworkInterfaces();
