#include "entities/printertask.h"

#include <QList>
#include <QMetaType>

const QString PrinterTask::TABLE_NAME = QStringLiteral("printer_task");

// Task lists travel through queued signals.
static const int printerTaskRegistered = qRegisterMetaType<PrinterTask>("PrinterTask")
    + qRegisterMetaType<QList<PrinterTask>>("QList<PrinterTask>");
