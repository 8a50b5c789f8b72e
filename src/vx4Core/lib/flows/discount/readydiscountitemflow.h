#pragma once

#include "flows/discount/idiscountflow.h"

#include <QJsonArray>

// Puts a discount of the point's list on chosen receipt items as an item
// discount, then spreads the order's receipt discount again.
class ReadyDiscountItemFlow : public IDiscountFlow
{
public:
    ReadyDiscountItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    int m_discountId;
    QJsonArray m_uuids;
};
