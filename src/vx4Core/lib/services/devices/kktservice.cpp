#include "kktservice.h"

namespace Kkt {

Service::Service(QObject *parent) : AbstractService(parent) {}

void Service::run() {}

void Service::stop() {}

void Service::onTasksAssigned(QList<KktTask> tasks)
{
    Q_UNUSED(tasks);
}

void Service::setOnlineTerminals(QSet<int> terminalUserIds)
{
    Q_UNUSED(terminalUserIds);
}

}
