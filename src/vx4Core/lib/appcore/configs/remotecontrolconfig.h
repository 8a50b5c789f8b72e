#pragma once

#include "appcore/configs/iconfig.h"

// "remote-control-config": the remote-control server. Holds its bearer
// token: never log this record or its JSON form.
class RemoteControlConfig : public IConfig
{
public:
    RemoteControlConfig();
    explicit RemoteControlConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    bool enabled = true;
    QString host = defaultHost();
    QString apiToken;
    int udp_port = 5000;
    QString type_connection = QStringLiteral("udp");

    // The server of the settings store ("secrets/remote_control_host").
    static QString defaultHost();
};
