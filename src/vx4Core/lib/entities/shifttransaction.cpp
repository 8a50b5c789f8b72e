#include "entities/shifttransaction.h"

const QString ShiftTransaction::TABLE_NAME = QStringLiteral("shift_transaction");
