#include "waiterconfig.h"

#include "appcore/configs/configjson.h"
#include "shared/network/networkinterfaces.h"

#include <QJsonArray>

using namespace ConfigJson;

WaiterConfig::WaiterConfig() : ip_hosts(localIPv4Addresses()) {}

WaiterConfig::WaiterConfig(const QJsonObject &json)
    : host_ip(readString(json, QStringLiteral("host_ip"))),
      port(readInt(json, QStringLiteral("port"), 3000)),
      user_id(readInt(json, QStringLiteral("user_id"), 0))
{
    // Only an address this machine can reach directly is kept; the loopback
    // names serve a terminal that is its own master.
    if (host_ip.isEmpty()) {
        const QJsonArray offered = readArray(json, QStringLiteral("ip_hosts"));
        for (const QJsonValue &value : offered)
            ip_hosts.append(value.toString());
        host_ip = firstAddressInLocalSubnet(ip_hosts);
    } else if (host_ip != QLatin1String("127.0.0.1") && host_ip != QLatin1String("localhost")) {
        host_ip = firstAddressInLocalSubnet({host_ip});
    }
}

QString WaiterConfig::key() const
{
    return QStringLiteral("waiter-config");
}

QJsonObject WaiterConfig::toJson() const
{
    return {
        {QStringLiteral("ip_hosts"), QJsonArray::fromStringList(ip_hosts)},
        {QStringLiteral("host_ip"), host_ip},
        {QStringLiteral("port"), port},
        {QStringLiteral("user_id"), user_id},
    };
}
