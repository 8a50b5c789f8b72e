#pragma once

#include "appcore/iservice.h"
#include "entities/kkttask.h"

#include <QList>
#include <QSet>

namespace Kkt {

// The fiscal-register service as the core sees it.
class AbstractService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// The queue display has no fiscal register: the tasks the master hands out
// and the list of online terminals are ignored.
class Service : public AbstractService
{
    Q_OBJECT
public:
    explicit Service(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void onTasksAssigned(QList<KktTask> tasks);
    void setOnlineTerminals(QSet<int> terminalUserIds);
};

}
