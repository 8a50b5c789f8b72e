#pragma once

#include "flows/discount/idiscountflow.h"

// Takes the receipt discount off the whole current order: every item loses
// its receipt share, the receipts and the order their discount fields; item
// discounts stay. A client's own discount is kept on a change of client.
class UndoDiscountReceiptFlow : public IDiscountFlow
{
public:
    UndoDiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    bool m_isChangeClient;
};
