#include "entities/receiptfiscal.h"

const QString ReceiptFiscal::TABLE_NAME = QStringLiteral("receipt_fiscal");
