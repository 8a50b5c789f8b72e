#include "entities/shift.h"

const QString Shift::TABLE_NAME = QStringLiteral("shift");

const QString Shift::GENERAL = QStringLiteral("general");
const QString Shift::PERSONAL = QStringLiteral("personal");
