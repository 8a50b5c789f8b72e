#include "constants/receiptconstants.h"

namespace ReceiptType {
const QString FULL = QStringLiteral("full");
const QString RETURN = QStringLiteral("return");
const QString ADVANCE = QStringLiteral("advance");
const QString PRE_PAYMENT = QStringLiteral("pre_payment");
}

namespace ReceiptFiscalType {
const QString SELL = QStringLiteral("sell");
const QString BUY = QStringLiteral("buy");
const QString SELL_RETURN = QStringLiteral("sellReturn");
const QString BUY_RETURN = QStringLiteral("buyReturn");
const QString SELL_CORRECTION = QStringLiteral("sellCorrection");
const QString BUY_CORRECTION = QStringLiteral("buyCorrection");
const QString SELL_RETURN_CORRECTION = QStringLiteral("sellReturnCorrection");
const QString BUY_RETURN_CORRECTION = QStringLiteral("buyReturnCorrection");
}

namespace ReceiptManualType {
const QString SELL = QStringLiteral("sell");
const QString SELL_RETURN = QStringLiteral("sell_return");
const QString BUY = QStringLiteral("buy");
const QString BUY_RETURN = QStringLiteral("buy_return");
const QString SELL_CORRECTION = QStringLiteral("sell_correction");
const QString BUY_CORRECTION = QStringLiteral("buy_correction");
}
