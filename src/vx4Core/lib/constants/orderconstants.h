#pragma once

#include <QString>

// Order numbering policies, new-order defaults, entity kinds and calculation
// modes.
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace OrderNumberingPolicy {
extern const QString SHIFT_WITH_DELETED;
extern const QString SHIFT_WITHOUT_DELETED;
extern const QString POINT_WITH_DELETED;
extern const QString POINT_WITHOUT_DELETED;
extern const QString LOOP_100_WITH_DELETED;
extern const QString LOOP_100_WITHOUT_DELETED;
}

namespace OrderDefault {
extern const QString LOCAL;
extern const QString SELF;
extern const QString CREATED;
}

namespace EntityKind {
extern const QString NON_ENTITY;
extern const QString MENU;
extern const QString MENU_CATEGORY;
extern const QString RECEIPT;
extern const QString RECEIPT_ITEM;
}

namespace CalculationMode {
extern const QString DATABASE;
extern const QString CALCULATION;
extern const QString LIST;
extern const QString UNKNOWN;
extern const QString ONE_THREAD;
extern const QString MANY_THREAD;
}
