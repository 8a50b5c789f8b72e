#pragma once

#include "appcore/iservice.h"
#include "entities/printertask.h"

#include <QFuture>
#include <QJSValue>
#include <QList>
#include <QSet>

namespace Printing {

// The printing service as the core sees it.
class IPrintService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// The queue display prints nothing: tasks are ignored, callbacks are never
// called and a slip "prints" at once.
class PrintService : public IPrintService
{
    Q_OBJECT
public:
    explicit PrintService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void setOnlineTerminals(QSet<int> terminalUserIds);
    void onTasksAssigned(QList<PrinterTask> tasks);
    void runAction(QString uuid, QString type, QJSValue cb);
    void repeatTask(QString uuid, QJSValue cb);
    void repeatAllTasks(QJSValue cb);
    QFuture<void> printAcquiringSlip(QString escapedText);
};

}
