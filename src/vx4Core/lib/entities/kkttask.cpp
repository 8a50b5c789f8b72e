#include "entities/kkttask.h"

#include <QList>
#include <QMetaType>

const QString KktTask::TABLE_NAME = QStringLiteral("kkt_task");

// Task lists travel through queued signals.
static const int kktTaskRegistered = qRegisterMetaType<KktTask>("KktTask")
    + qRegisterMetaType<QList<KktTask>>("QList<KktTask>");
