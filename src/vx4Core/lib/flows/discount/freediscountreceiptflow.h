#pragma once

#include "flows/discount/idiscountflow.h"

// Puts a typed-in percent or sum on the current order as a receipt
// discount, spread over all its items; the order and its receipts then name
// no discount of the list.
class FreeDiscountReceiptFlow : public IDiscountFlow
{
public:
    FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_type;
    double m_value;
};
