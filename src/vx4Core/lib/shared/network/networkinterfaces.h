#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>

class QHostAddress;
class QNetworkAddressEntry;

// An IPv4 address as four octets, the leftmost of the dotted text first.
using IPv4Octets = std::array<quint8, 4>;

// "a.b.c.d" with each octet in decimal.
QString ipv4ToString(const IPv4Octets &octets);
// The first four "."-separated parts as numbers cut to 8 bits; a missing or
// non-numeric part reads as 0.
IPv4Octets parseIPv4Octets(const QString &dotted);
// Octet by octet: the first text's octet unless it is 0, else the second's.
QString mergeIPv4Octets(const QString &first, const QString &second);
// The octet-wise AND of an address and its mask.
QString networkAddressText(const QString &address, const QString &mask);
// The address after `address` (…254 → …255, …255 → the next octet up);
// null after 255.255.255.255 and for anything that is not IPv4.
QHostAddress nextIPv4Address(const QHostAddress &address);
// The address `text` writes out in full: four decimal octets
// ("192.168.0.10", no leading zeros) or an IPv6 address. Null for anything
// else, also for the shorthand the system's parser would take ("0" for
// 0.0.0.0, "127.1", "0x7f.0.0.1", "010.0.0.1" as octal): a setting that
// chooses where to listen or send means exactly what it says, or nothing.
QHostAddress writtenAddress(const QString &text);
// Whether `candidate` lies in the subnet of `ip` under `mask`.
bool isSameSubnet(const QHostAddress &ip, const QHostAddress &candidate, const QHostAddress &mask);
// The record of a device that accepted a connection on `port` at `address`:
// "ip", "port", "macAddress" and the device kind the port stands for in "type".
QJsonObject deviceJsonForEndpoint(const QHostAddress &address, quint16 port);

// This machine's IPv4 addresses on interfaces that are up and not loopback,
// in the system's order, without loopback, link-local (169.254.0.0/16) and
// multicast (224.0.0.0/4) addresses.
QStringList localIPv4Addresses();

// The first candidate that parses as an address and lies in the IPv4 subnet
// of an address of this machine (interfaces up and not loopback); empty text
// when none does.
QString firstAddressInLocalSubnet(const QStringList &candidates);
// The same choice over given address entries (address and netmask): the
// first candidate that parses as an IPv4 address and lies in the subnet of
// one of them. Entries that are not IPv4 or are loopback do not count.
QString firstAddressInSubnets(const QStringList &candidates,
                              const QList<QNetworkAddressEntry> &entries);

// One {"name", "ip", "mask"} object per IPv4 address of every interface that
// is up, not loopback and of type Ethernet, Wi-Fi or unknown, in the system's
// order: what support staff need to find this machine on the point's network.
QJsonArray localNetworkInterfaces();
