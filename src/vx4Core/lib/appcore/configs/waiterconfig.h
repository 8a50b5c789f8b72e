#pragma once

#include "appcore/configs/iconfig.h"

#include <QStringList>

// "waiter-config": the local link between terminals and waiter devices: the
// address and port of the serving terminal, the user a waiter device works
// as, and the addresses that were offered.
class WaiterConfig : public IConfig
{
public:
    WaiterConfig();
    explicit WaiterConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QStringList ip_hosts;
    QString host_ip;
    int port = 3000;
    int user_id = 0;
};
