#include "entities/maxlog.h"

const QString MaxLog::TABLE_NAME = QStringLiteral("max_logs");
