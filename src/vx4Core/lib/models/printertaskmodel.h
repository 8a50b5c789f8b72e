#pragma once

#include "entities/printertask.h"
#include "models/entitylistmodel.h"

// The printer tasks, most recently updated first.
class PrinterTaskModel : public EntityListModel<PrinterTask>
{
    Q_OBJECT
public:
    explicit PrinterTaskModel(QObject *parent = nullptr);

    PrinterTask getByUuid(const QString &uuid) const;
    // Tasks neither completed nor still new or in progress.
    QList<PrinterTask> stoppedTasks() const;
};
