#include "mqttconfig.h"

#include "appcore/configs/builtinsecrets.h"
#include "appcore/configs/configjson.h"

using namespace ConfigJson;

QString MqttConfig::defaultHost()
{
    return QStringLiteral("mqtt.veltranix.ru");
}

MqttConfig::MqttConfig(const QJsonObject &json)
    : enabled(readBool(json, QStringLiteral("enabled"), false)),
      host(readString(json, QStringLiteral("host"), defaultHost())),
      port(readInt(json, QStringLiteral("port"), 1883)),
      login(readString(json, QStringLiteral("login"), BuiltinSecrets::mqttLogin())),
      password(readString(json, QStringLiteral("password"), BuiltinSecrets::mqttPassword())),
      offline_check_timeout(readInt(json, QStringLiteral("offline_check_timeout"), 30000))
{
}

QString MqttConfig::key() const
{
    return QStringLiteral("mqtt-config");
}

QJsonObject MqttConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
        {QStringLiteral("offline_check_timeout"), offline_check_timeout},
    };
}
