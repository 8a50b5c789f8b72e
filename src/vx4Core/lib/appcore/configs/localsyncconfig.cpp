#include "localsyncconfig.h"

#include "appcore/configs/configjson.h"

LocalSyncConfig::LocalSyncConfig(const QJsonObject &json)
    : type(ConfigJson::readString(json, QStringLiteral("type"), QStringLiteral("websocket")))
{
}

QString LocalSyncConfig::key() const
{
    return QStringLiteral("local-sync-config");
}

QJsonObject LocalSyncConfig::toJson() const
{
    return {{QStringLiteral("type"), type}};
}
