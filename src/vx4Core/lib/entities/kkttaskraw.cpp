#include "entities/kkttaskraw.h"

const QString KktTaskRaw::TABLE_NAME = QStringLiteral("kkt_task_raw");
