#pragma once

#include "appcore/iservice.h"

#include <QFuture>
#include <QJSValue>

// The device test service. The queue display tests no devices: the test
// never calls back and no SQL is run.
class DeviceService : public IService
{
    Q_OBJECT
public:
    explicit DeviceService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void launchTest(QJSValue cb);
    QFuture<void> executeSqlQuery(QString query);
};
