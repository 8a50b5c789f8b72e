#include "constants/orderconstants.h"

namespace OrderNumberingPolicy {
const QString SHIFT_WITH_DELETED = QStringLiteral("shift_with_deleted");
const QString SHIFT_WITHOUT_DELETED = QStringLiteral("shift_without_deleted");
const QString POINT_WITH_DELETED = QStringLiteral("point_with_deleted");
const QString POINT_WITHOUT_DELETED = QStringLiteral("point_without_deleted");
const QString LOOP_100_WITH_DELETED = QStringLiteral("loop_100_with_deleted");
const QString LOOP_100_WITHOUT_DELETED = QStringLiteral("loop_100_without_deleted");
}

namespace OrderDefault {
const QString LOCAL = QStringLiteral("local");
const QString SELF = QStringLiteral("self");
const QString CREATED = QStringLiteral("created");
}

namespace EntityKind {
const QString NON_ENTITY = QStringLiteral("non_entity");
const QString MENU = QStringLiteral("menu");
const QString MENU_CATEGORY = QStringLiteral("menu_category");
const QString RECEIPT = QStringLiteral("receipt");
const QString RECEIPT_ITEM = QStringLiteral("receipt_item");
}

namespace CalculationMode {
const QString DATABASE = QStringLiteral("database");
const QString CALCULATION = QStringLiteral("calculation");
const QString LIST = QStringLiteral("list");
const QString UNKNOWN = QStringLiteral("unknown");
const QString ONE_THREAD = QStringLiteral("oneThread");
const QString MANY_THREAD = QStringLiteral("manyThread");
}
