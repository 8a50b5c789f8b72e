#pragma once

#include "appcore/configs/iconfig.h"

#include <QJsonArray>
#include <QList>

// One terminal of the point.
struct PointTerminal
{
    int terminal_user_id = -1;
    QString type;
    QString name;
};

// "point-terminal-config": the terminals of the point, in stored order.
class PointTerminalConfig : public IConfig
{
public:
    PointTerminalConfig() = default;
    explicit PointTerminalConfig(const QJsonArray &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QList<PointTerminal> terminals;
};
