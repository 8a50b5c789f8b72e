#pragma once

#include "appcore/configs/iconfig.h"

// "local-sync-config": which backend the local peer synchronisation uses
// ("websocket", or "mqtt").
class LocalSyncConfig : public IConfig
{
public:
    LocalSyncConfig() = default;
    explicit LocalSyncConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QString type = QStringLiteral("websocket");
};
