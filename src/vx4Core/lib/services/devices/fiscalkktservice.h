#pragma once

#include "appcore/iservice.h"

// The second fiscal-register service as the core sees it.
class IFiscalKktService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// The queue display has no fiscal register: run and stop do nothing.
class FiscalKktService : public IFiscalKktService
{
    Q_OBJECT
public:
    explicit FiscalKktService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
};
