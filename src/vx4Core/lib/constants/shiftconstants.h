#pragma once

#include <QString>

// Kinds of the cash amounts recorded at the opening and closing of a shift and
// of cash transactions (the shift types are Shift::GENERAL and Shift::PERSONAL).
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace ShiftAmountType {
extern const QString CREATED;
extern const QString CLOSED;
}

namespace ShiftTransactionType {
extern const QString EXPENSE;
extern const QString REPLENISHMENT;
extern const QString CASH_IN_TRANSIT;
}
