#include "entities/shiftamount.h"

const QString ShiftAmount::TABLE_NAME = QStringLiteral("shift_amount");
