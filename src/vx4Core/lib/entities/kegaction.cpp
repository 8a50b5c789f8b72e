#include "entities/kegaction.h"

const QString KegAction::TABLE_NAME = QStringLiteral("keg_action");
