#include "maxconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

MaxConfig::MaxConfig(const QJsonObject &json)
    : url(readString(json, QStringLiteral("url"))),
      legal_entities(readObject(json, QStringLiteral("legal_entities")))
{
}

QString MaxConfig::key() const
{
    return QStringLiteral("max-age-verification-config");
}

QJsonObject MaxConfig::toJson() const
{
    return {
        {QStringLiteral("url"), url},
        {QStringLiteral("legal_entities"), legal_entities},
    };
}
