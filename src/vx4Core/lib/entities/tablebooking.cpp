#include "entities/tablebooking.h"

const QString TableBooking::TABLE_NAME = QStringLiteral("table_booking");
