#include "logic/menurow.h"

#include "logic/viewrowreading.h"

#include <QVariant>

void MenuRow::fromQuery(const QSqlQuery &query)
{
    MenuPositionRow::fromQuery(query);
    have_discount = query.value(QStringLiteral("have_discount")).toBool();
    have_rewards = query.value(QStringLiteral("have_rewards")).toBool();
    n_plus_one_quantities = ViewRowReading::jsonArray(query, QStringLiteral("n_plus_one_quantities"));
}
