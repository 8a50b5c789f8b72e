#pragma once

#include "appcore/iservice.h"

// The alcohol-accounting document exchange as the core sees it.
class IDocsInBoxEgaisService : public IService
{
public:
    using IService::IService;
};

// Not used by the queue display: run and stop do nothing.
class DocsInBoxEgaisService : public IDocsInBoxEgaisService
{
public:
    explicit DocsInBoxEgaisService(QObject *parent = nullptr);

    void run() override;
    void stop() override;
};
