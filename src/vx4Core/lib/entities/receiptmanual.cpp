#include "entities/receiptmanual.h"

const QString ReceiptManual::TABLE_NAME = QStringLiteral("receipt_manual");
