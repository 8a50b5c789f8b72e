#pragma once

#include "appcore/configs/iconfig.h"

// "sync-config": the HTTP synchronisation with the server.
class SyncConfig : public IConfig
{
public:
    SyncConfig() = default;
    explicit SyncConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    bool enabled = true;
    int http_sync_ms = 30000;
    int http_sync_timeout_ms = 30000;
    int rows_to_sent = 100;
};
