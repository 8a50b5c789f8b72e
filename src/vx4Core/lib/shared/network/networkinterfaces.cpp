#include "networkinterfaces.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkInterface>

namespace {
bool counts(const QNetworkInterface &iface)
{
    const auto flags = iface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

bool isLocalIPv4Entry(const QNetworkAddressEntry &entry)
{
    const QHostAddress ip = entry.ip();
    return ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback();
}
}

QStringList localIPv4Addresses()
{
    static const QPair<QHostAddress, int> linkLocal =
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16"));
    static const QPair<QHostAddress, int> multicast =
        QHostAddress::parseSubnet(QStringLiteral("224.0.0.0/4"));
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!counts(iface))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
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
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!counts(iface))
            continue;
        const auto ifaceEntries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : ifaceEntries) {
            if (isLocalIPv4Entry(entry))
                entries.append(entry);
        }
    }
    for (const QString &candidate : candidates) {
        QHostAddress address;
        if (!address.setAddress(candidate) || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        for (const QNetworkAddressEntry &entry : entries) {
            const quint32 mask = entry.netmask().toIPv4Address();
            if ((address.toIPv4Address() & mask) == (entry.ip().toIPv4Address() & mask))
                return candidate;
        }
    }
    return QString();
}

QJsonArray localNetworkInterfaces()
{
    QJsonArray result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto type = iface.type();
        if (!counts(iface)
            || (type != QNetworkInterface::Ethernet && type != QNetworkInterface::Wifi
                && type != QNetworkInterface::Unknown))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            result.append(QJsonObject{{QStringLiteral("name"), iface.name()},
                                      {QStringLiteral("ip"), entry.ip().toString()},
                                      {QStringLiteral("mask"), entry.netmask().toString()}});
        }
    }
    return result;
}
