#pragma once

#include "appcore/configs/iconfig.h"

// "mqtt-config": the MQTT broker of the point. Holds a password: never log
// this record or its JSON form.
class MqttConfig : public IConfig
{
public:
    MqttConfig() = default;
    explicit MqttConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    bool enabled = false;
    QString host;
    int port = 1883;
    QString login;
    QString password;
    int offline_check_timeout = 30000;

    static QString defaultHost();
};
