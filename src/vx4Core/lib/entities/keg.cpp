#include "entities/keg.h"

const QString Keg::TABLE_NAME = QStringLiteral("keg");
