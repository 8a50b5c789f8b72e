#pragma once

#include "flows/discount/idiscountflow.h"

// Puts a discount of the point's list on the current order as a receipt
// discount, spread over all its items, when the discount's schedule allows
// it now.
class DiscountReceiptFlow : public IDiscountFlow
{
public:
    DiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    int m_discountId;
};
