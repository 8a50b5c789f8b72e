#pragma once

#include "appcore/configs/iconfig.h"

#include <QJsonObject>
#include <QString>

// "log-config": whether log lines are stored and pushed to the server, from
// which level, and how often.
class LogConfig : public IConfig
{
public:
    LogConfig() = default;
    explicit LogConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    bool enabled = true;
    int push_lvl = 2;
    int period_push_ms = 30000;
    QString url; // carried through, not used by the push
};
