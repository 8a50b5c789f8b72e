#pragma once

#include <QString>

// Preparation state and outside-check answers of a receipt item (columns of
// receipt_item; the keg's rr columns use RrCheckStatus too).
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace ReceiptItemStatus {
extern const QString PENDING;
extern const QString PREPARING;
extern const QString READY;
}

namespace RrCheckStatus {
extern const QString PENDING;
extern const QString SUCCESS;
extern const QString BLOCKED;
extern const QString ERROR;
extern const QString CANCEL;
}

namespace LmChzCheckStatus {
extern const QString PENDING;
extern const QString SUCCESS;
extern const QString BLOCKED;
extern const QString ERROR;
extern const QString CANCEL;
}

namespace OismCheckStatus {
extern const QString PENDING;
extern const QString SUCCESS;
extern const QString BLOCKED;
extern const QString DECISION;
extern const QString ERROR;
extern const QString CANCEL;
}

namespace EgaisCheckStatus {
extern const QString PENDING;
extern const QString SUCCESS;
extern const QString BLOCKED;
extern const QString ERROR;
}

namespace TsPiotCheckStatus {
extern const QString PENDING;
extern const QString SUCCESS;
extern const QString BLOCKED;
extern const QString ERROR;
extern const QString CANCEL;
}
