#pragma once

#include <QString>

// Fiscal-register and printer task texts. The two status groups hold the
// same texts; each kind of task reads only its own group.
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace KktTaskType {
extern const QString ADD_ITEM;
extern const QString CHANGE_ITEM;
extern const QString DELETE_ITEM;
extern const QString CLOSE_ORDER;
extern const QString DELETE_ORDER;
extern const QString RETURN_ORDER;
}

namespace KktTaskStatus {
extern const QString NEW;
extern const QString IN_PROGRESS;
extern const QString DONE;
extern const QString ERROR;
extern const QString INTERRUPTED;
extern const QString CANCELED;
}

namespace PrinterTaskStatus {
extern const QString NEW;
extern const QString IN_PROGRESS;
extern const QString DONE;
extern const QString ERROR;
extern const QString INTERRUPTED;
extern const QString CANCELED;
}
