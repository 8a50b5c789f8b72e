#include "constants/receiptitemconstants.h"

namespace ReceiptItemStatus {
const QString PENDING = QStringLiteral("pending");
const QString PREPARING = QStringLiteral("preparing");
const QString READY = QStringLiteral("ready");
}

namespace RrCheckStatus {
const QString PENDING = QStringLiteral("pending");
const QString SUCCESS = QStringLiteral("success");
const QString BLOCKED = QStringLiteral("blocked");
const QString ERROR = QStringLiteral("error");
const QString CANCEL = QStringLiteral("cancel");
}

namespace LmChzCheckStatus {
const QString PENDING = QStringLiteral("pending");
const QString SUCCESS = QStringLiteral("success");
const QString BLOCKED = QStringLiteral("blocked");
const QString ERROR = QStringLiteral("error");
const QString CANCEL = QStringLiteral("cancel");
}

namespace OismCheckStatus {
const QString PENDING = QStringLiteral("pending");
const QString SUCCESS = QStringLiteral("success");
const QString BLOCKED = QStringLiteral("blocked");
const QString DECISION = QStringLiteral("decision");
const QString ERROR = QStringLiteral("error");
const QString CANCEL = QStringLiteral("cancel");
}

namespace EgaisCheckStatus {
const QString PENDING = QStringLiteral("pending");
const QString SUCCESS = QStringLiteral("success");
const QString BLOCKED = QStringLiteral("blocked");
const QString ERROR = QStringLiteral("error");
}

namespace TsPiotCheckStatus {
const QString PENDING = QStringLiteral("pending");
const QString SUCCESS = QStringLiteral("success");
const QString BLOCKED = QStringLiteral("blocked");
const QString ERROR = QStringLiteral("error");
const QString CANCEL = QStringLiteral("cancel");
}
