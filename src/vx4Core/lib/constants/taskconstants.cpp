#include "constants/taskconstants.h"

namespace KktTaskType {
const QString ADD_ITEM = QStringLiteral("add_item");
const QString CHANGE_ITEM = QStringLiteral("change_item");
const QString DELETE_ITEM = QStringLiteral("delete_item");
const QString CLOSE_ORDER = QStringLiteral("close_order");
const QString DELETE_ORDER = QStringLiteral("delete_order");
const QString RETURN_ORDER = QStringLiteral("return_order");
}

namespace KktTaskStatus {
const QString NEW = QStringLiteral("new");
const QString IN_PROGRESS = QStringLiteral("in_progress");
const QString DONE = QStringLiteral("done");
const QString ERROR = QStringLiteral("error");
const QString INTERRUPTED = QStringLiteral("interrupted");
const QString CANCELED = QStringLiteral("canceled");
}

namespace PrinterTaskStatus {
const QString NEW = QStringLiteral("new");
const QString IN_PROGRESS = QStringLiteral("in_progress");
const QString DONE = QStringLiteral("done");
const QString ERROR = QStringLiteral("error");
const QString INTERRUPTED = QStringLiteral("interrupted");
const QString CANCELED = QStringLiteral("canceled");
}
