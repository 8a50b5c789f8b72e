#pragma once

#include "appcore/iservice.h"

// The cash drawer as the core sees it.
class ICashdrawService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// The queue display has no cash drawer: run and stop do nothing.
class CashdrawService : public ICashdrawService
{
    Q_OBJECT
public:
    explicit CashdrawService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
};
