#include "printservice.h"

namespace Printing {

PrintService::PrintService(QObject *parent) : IPrintService(parent) {}

void PrintService::run() {}

void PrintService::stop() {}

void PrintService::setOnlineTerminals(QSet<int> terminalUserIds)
{
    Q_UNUSED(terminalUserIds);
}

void PrintService::onTasksAssigned(QList<PrinterTask> tasks)
{
    Q_UNUSED(tasks);
}

void PrintService::runAction(QString uuid, QString type, QJSValue cb)
{
    Q_UNUSED(uuid);
    Q_UNUSED(type);
    Q_UNUSED(cb);
}

void PrintService::repeatTask(QString uuid, QJSValue cb)
{
    Q_UNUSED(uuid);
    Q_UNUSED(cb);
}

void PrintService::repeatAllTasks(QJSValue cb)
{
    Q_UNUSED(cb);
}

QFuture<void> PrintService::printAcquiringSlip(QString escapedText)
{
    Q_UNUSED(escapedText);
    return QtFuture::makeReadyFuture();
}

}
