#pragma once

#include "appcore/iservice.h"

#include <QJSValue>

// The bank-card acquiring terminal as the core sees it.
class IAcquiringService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// No acquiring terminal is attached to the queue display: every operation
// does nothing and no callback is called.
class AcquiringService : public IAcquiringService
{
    Q_OBJECT
public:
    explicit AcquiringService(QObject *parent = nullptr);

Q_SIGNALS:
    void pushMessage(QString action, int amount, QString body);
    void closeDialog();
    void pushCodeInput();
    void print(QString slip);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void runActions(QString uuid, QString type, QJSValue cb);
    void callBack(QString code);
};
