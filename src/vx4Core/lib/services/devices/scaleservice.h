#pragma once

#include "appcore/iservice.h"

// The scales as the core sees them.
class IScaleService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// The queue display has no scales: run and stop do nothing.
class ScaleService : public IScaleService
{
    Q_OBJECT
public:
    explicit ScaleService(QObject *parent = nullptr);

Q_SIGNALS:
    void testScaleChanged();

public Q_SLOTS:
    void run() override;
    void stop() override;
};
