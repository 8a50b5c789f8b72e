#pragma once

#include "appcore/configs/iconfig.h"

#include <QHash>

// A token of the marking-code service and its expiry.
struct LmChzToken
{
    QString token;
    QString expDate;
};

// "lmchz-token-config": marking-code service tokens, one per key. Holds
// tokens: never log this record or its JSON form.
class LmChzTokenConfig : public IConfig
{
public:
    LmChzTokenConfig() = default;
    explicit LmChzTokenConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QHash<QString, LmChzToken> tokens;
};
