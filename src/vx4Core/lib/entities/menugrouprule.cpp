#include "entities/menugrouprule.h"

const QString MenuGroupRule::TABLE_NAME = QStringLiteral("menu_group_rule");

// Known to the meta-type system by name, like the other records read in lists.
static const int menuGroupRuleRegistered = qRegisterMetaType<MenuGroupRule>("MenuGroupRule");
