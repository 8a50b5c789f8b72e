#include "entities/receiptmanualitem.h"

const QString ReceiptManualItem::TABLE_NAME = QStringLiteral("receipt_manual_item");
