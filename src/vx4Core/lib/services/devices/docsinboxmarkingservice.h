#pragma once

#include "appcore/iservice.h"

// The marking document exchange. Not used by the queue display: run and
// stop do nothing.
class DocsInBoxMarkingService : public IService
{
public:
    explicit DocsInBoxMarkingService(QObject *parent = nullptr);

    void run() override;
    void stop() override;
};
