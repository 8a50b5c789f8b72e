#include "remotecontrolconfig.h"

#include "appcore/configs/builtinsecrets.h"
#include "appcore/configs/configjson.h"

using namespace ConfigJson;

QString RemoteControlConfig::defaultHost()
{
    return BuiltinSecrets::remoteControlHost();
}

RemoteControlConfig::RemoteControlConfig() : apiToken(BuiltinSecrets::remoteControlToken()) {}

RemoteControlConfig::RemoteControlConfig(const QJsonObject &json)
    : enabled(readBool(json, QStringLiteral("enabled"), true)),
      host(readString(json, QStringLiteral("host"), defaultHost())),
      // Older records hold "token"; the record writes "apiToken", so both are
      // read and a record written and read back keeps its token.
      apiToken(readString(json, QStringLiteral("token"),
                          readString(json, QStringLiteral("apiToken"),
                                     BuiltinSecrets::remoteControlToken()))),
      udp_port(readInt(json, QStringLiteral("udp_port"), 5000)),
      type_connection(
          readString(json, QStringLiteral("type_connection"), QStringLiteral("udp")))
{
}

QString RemoteControlConfig::key() const
{
    return QStringLiteral("remote-control-config");
}

QJsonObject RemoteControlConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("apiToken"), apiToken},
        {QStringLiteral("udp_port"), udp_port},
        {QStringLiteral("type_connection"), type_connection},
    };
}
