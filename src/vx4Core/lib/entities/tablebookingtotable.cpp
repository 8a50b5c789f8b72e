#include "entities/tablebookingtotable.h"

const QString TableBookingToTable::TABLE_NAME = QStringLiteral("table_booking_to_table");
