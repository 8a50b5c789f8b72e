#include "networkinterfaces.h"

#include "constants/devicesearchports.h"
#include "shared/network/networkinterfacesource.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
bool interfaceCountsForAddresses(const NetworkInterfaceRecord &iface)
{
    return iface.flags.testFlag(QNetworkInterface::IsUp)
           && !iface.flags.testFlag(QNetworkInterface::IsLoopBack);
}

bool isLocalIPv4Entry(const QNetworkAddressEntry &entry)
{
    const QHostAddress ip = entry.ip();
    return ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback();
}

// The kind of device a port stands for, by the first list that holds it.
QString deviceTypeForPort(quint16 port)
{
    if (DeviceSearchPorts::KKT.contains(port))
        return QStringLiteral("Ккт");
    if (DeviceSearchPorts::PRINTER.contains(port))
        return QStringLiteral("Принтер");
    if (DeviceSearchPorts::SCALES.contains(port))
        return QStringLiteral("Весы");
    if (DeviceSearchPorts::ACQUIRING.contains(port))
        return QStringLiteral("Эквайринг");
    return QStringLiteral("Неизвестное устройство");
}
}

QString ipv4ToString(const IPv4Octets &octets)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(int(octets[0]))
        .arg(int(octets[1]))
        .arg(int(octets[2]))
        .arg(int(octets[3]));
}

IPv4Octets parseIPv4Octets(const QString &dotted)
{
    IPv4Octets octets{0, 0, 0, 0};
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 10);
        octets[i] = ok ? quint8(value & 0xFF) : 0;
    }
    return octets;
}

QString mergeIPv4Octets(const QString &first, const QString &second)
{
    const IPv4Octets a = parseIPv4Octets(first);
    const IPv4Octets b = parseIPv4Octets(second);
    IPv4Octets merged;
    for (int i = 0; i < 4; ++i)
        merged[i] = a[i] != 0 ? a[i] : b[i];
    return ipv4ToString(merged);
}

QString networkAddressText(const QString &address, const QString &mask)
{
    const IPv4Octets a = parseIPv4Octets(address);
    const IPv4Octets m = parseIPv4Octets(mask);
    IPv4Octets network;
    for (int i = 0; i < 4; ++i)
        network[i] = a[i] & m[i];
    return ipv4ToString(network);
}

QHostAddress nextIPv4Address(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress();
    IPv4Octets octets = parseIPv4Octets(address.toString());
    for (int i = 3; i >= 0; --i) {
        if (octets[i] < 255) {
            ++octets[i];
            return QHostAddress(ipv4ToString(octets));
        }
        octets[i] = 0;
    }
    return QHostAddress();
}

QHostAddress writtenAddress(const QString &text)
{
    static const QRegularExpression dottedQuad(QRegularExpression::anchoredPattern(QStringLiteral(
        "(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")));
    if (dottedQuad.match(text).hasMatch())
        return QHostAddress(text);
    const QHostAddress address(text);
    if (text.contains(QLatin1Char(':')) && address.protocol() == QAbstractSocket::IPv6Protocol)
        return address;
    return QHostAddress();
}

bool isSameSubnet(const QHostAddress &ip, const QHostAddress &candidate, const QHostAddress &mask)
{
    const quint32 m = mask.toIPv4Address();
    return (candidate.toIPv4Address() & m) == (ip.toIPv4Address() & m);
}

QJsonObject deviceJsonForEndpoint(const QHostAddress &address, quint16 port)
{
    return QJsonObject{{QStringLiteral("ip"), address.toString()},
                       {QStringLiteral("port"), int(port)},
                       {QStringLiteral("macAddress"), QStringLiteral("48:00:44:44:66:55")},
                       {QStringLiteral("type"), deviceTypeForPort(port)}};
}

QStringList localIPv4Addresses()
{
    static const QPair<QHostAddress, int> linkLocal =
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16"));
    static const QPair<QHostAddress, int> multicast =
        QHostAddress::parseSubnet(QStringLiteral("224.0.0.0/4"));
    QStringList addresses;
    const auto interfaces = networkInterfaceRecords();
    for (const NetworkInterfaceRecord &iface : interfaces) {
        if (!interfaceCountsForAddresses(iface))
            continue;
        for (const QNetworkAddressEntry &entry : iface.entries) {
            const QHostAddress ip = entry.ip();
            if (!isLocalIPv4Entry(entry) || ip.isInSubnet(linkLocal) || ip.isInSubnet(multicast))
                continue;
            addresses.append(ip.toString());
        }
    }
    return addresses;
}

QString firstAddressInLocalSubnet(const QStringList &candidates)
{
    QList<QNetworkAddressEntry> entries;
    const auto interfaces = networkInterfaceRecords();
    for (const NetworkInterfaceRecord &iface : interfaces) {
        if (interfaceCountsForAddresses(iface))
            entries.append(iface.entries);
    }
    return firstAddressInSubnets(candidates, entries);
}

QString firstAddressInSubnets(const QStringList &candidates,
                              const QList<QNetworkAddressEntry> &entries)
{
    for (const QString &candidate : candidates) {
        QHostAddress address;
        if (!address.setAddress(candidate) || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        for (const QNetworkAddressEntry &entry : entries) {
            if (isLocalIPv4Entry(entry) && isSameSubnet(entry.ip(), address, entry.netmask()))
                return candidate;
        }
    }
    return QString();
}

QJsonArray localNetworkInterfaces()
{
    QJsonArray result;
    const auto interfaces = networkInterfaceRecords();
    for (const NetworkInterfaceRecord &iface : interfaces) {
        if (!interfaceCountsForAddresses(iface)
            || (iface.type != QNetworkInterface::Ethernet && iface.type != QNetworkInterface::Wifi
                && iface.type != QNetworkInterface::Unknown))
            continue;
        for (const QNetworkAddressEntry &entry : iface.entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            result.append(QJsonObject{{QStringLiteral("name"), iface.name},
                                      {QStringLiteral("ip"), entry.ip().toString()},
                                      {QStringLiteral("mask"), entry.netmask().toString()}});
        }
    }
    return result;
}
