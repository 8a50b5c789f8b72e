#pragma once

#include "appcore/configs/iconfig.h"

// "max-age-verification-config": the outside age-verification service.
// `legal_entities` holds one member per legal entity with "is_active" and
// its "token".
class MaxConfig : public IConfig
{
public:
    MaxConfig() = default;
    explicit MaxConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QString url;
    QJsonObject legal_entities;
};
