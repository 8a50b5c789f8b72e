#include "entities/menugrouprule.h"

const QString MenuGroupRule::TABLE_NAME = QStringLiteral("menu_group_rule");
