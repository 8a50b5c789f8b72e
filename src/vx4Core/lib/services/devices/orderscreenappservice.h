#pragma once

#include "appcore/iservice.h"

#include <QJsonObject>

class OrderScreenAppDevice;

// The customer-facing order screens. The queue display drives none.
class OrderScreenAppService : public IService
{
    Q_OBJECT
public:
    explicit OrderScreenAppService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void onIsConnectedChanged(OrderScreenAppDevice *device);
    void onFailedConnection(OrderScreenAppDevice *device);
    void onSendItemsToClientApps(QJsonObject content);
    void sendLogoToClientApps();
};
