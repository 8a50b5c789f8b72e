#include "deliveryconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

DeliveryConfig::DeliveryConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        const QJsonObject object = element.toObject();
        DeliverySource entry;
        entry.title = readString(object, QStringLiteral("title"));
        entry.image = readString(object, QStringLiteral("image"));
        entry.source = readString(object, QStringLiteral("source"));
        entry.is_active = readBool(object, QStringLiteral("is_active"), false);
        sources.insert(entry.source, entry);
        if (entry.is_active)
            hasActiveSource = true;
    }
}

QString DeliveryConfig::key() const
{
    return QStringLiteral("delivery-config");
}

QJsonObject DeliveryConfig::toJson() const
{
    QJsonObject json;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        json.insert(it.key(), QJsonObject {
                                  {QStringLiteral("title"), it->title},
                                  {QStringLiteral("source"), it->source},
                                  {QStringLiteral("image"), it->image},
                                  {QStringLiteral("is_active"), it->is_active},
                              });
    }
    return json;
}
