#pragma once

#include <QString>

// Kinds of receipts, fiscal operations and manual receipts.
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace ReceiptType {
extern const QString FULL;
extern const QString RETURN;
extern const QString ADVANCE;
extern const QString PRE_PAYMENT;
}

namespace ReceiptFiscalType {
extern const QString SELL;
extern const QString BUY;
extern const QString SELL_RETURN;
extern const QString BUY_RETURN;
extern const QString SELL_CORRECTION;
extern const QString BUY_CORRECTION;
extern const QString SELL_RETURN_CORRECTION;
extern const QString BUY_RETURN_CORRECTION;
}

namespace ReceiptManualType {
extern const QString SELL;
extern const QString SELL_RETURN;
extern const QString BUY;
extern const QString BUY_RETURN;
extern const QString SELL_CORRECTION;
extern const QString BUY_CORRECTION;
}
