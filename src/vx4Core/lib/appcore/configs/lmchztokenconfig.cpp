#include "lmchztokenconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

LmChzTokenConfig::LmChzTokenConfig(const QJsonObject &json)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        tokens.insert(it.key(), LmChzToken {readString(object, QStringLiteral("token")),
                                            readString(object, QStringLiteral("expDate"))});
    }
}

QString LmChzTokenConfig::key() const
{
    return QStringLiteral("lmchz-token-config");
}

QJsonObject LmChzTokenConfig::toJson() const
{
    QJsonObject json;
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
        json.insert(it.key(), QJsonObject {
                                  {QStringLiteral("token"), it->token},
                                  {QStringLiteral("expDate"), it->expDate},
                              });
    }
    return json;
}
