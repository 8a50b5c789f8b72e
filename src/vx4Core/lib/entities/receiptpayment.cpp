#include "entities/receiptpayment.h"

const QString ReceiptPayment::TABLE_NAME = QStringLiteral("receipt_payment");
