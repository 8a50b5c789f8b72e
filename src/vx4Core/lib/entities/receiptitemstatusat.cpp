#include "entities/receiptitemstatusat.h"

const QString ReceiptItemStatusAt::TABLE_NAME = QStringLiteral("receipt_item_status_at");
