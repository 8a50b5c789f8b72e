#include "entities/menu.h"

const QString Menu::TABLE_NAME = QStringLiteral("menu");

Menu::Menu()
{
    // No limit until the server sets one.
    max_discount_percent = 100.0;
    max_expense_bonus_percent = 100.0;
    max_replenishment_bonus_percent = 100.0;
}
