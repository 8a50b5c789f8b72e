#include "constants/shiftconstants.h"

namespace ShiftAmountType {
const QString CREATED = QStringLiteral("created");
const QString CLOSED = QStringLiteral("closed");
}

namespace ShiftTransactionType {
const QString EXPENSE = QStringLiteral("expense");
const QString REPLENISHMENT = QStringLiteral("replenishment");
const QString CASH_IN_TRANSIT = QStringLiteral("cash-in-transit");
}
