#pragma once

#include "appcore/configs/iconfig.h"

#include <QHash>
#include <QJsonArray>

// One delivery service the point takes orders from.
struct DeliverySource
{
    QString title;
    QString image;
    QString source;
    bool is_active = false;
};

// "delivery-config": the delivery services, keyed by their source name.
class DeliveryConfig : public IConfig
{
public:
    DeliveryConfig() = default;
    explicit DeliveryConfig(const QJsonArray &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QHash<QString, DeliverySource> sources;
    bool hasActiveSource = false; // any element read was active; not written
};
