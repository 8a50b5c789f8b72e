#pragma once

#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/ichangeorder.h"

// Confirms a table booking and opens its order: the order moves into the
// current general shift with a new number, its unpaid content outside any
// shift is discarded, and the items of its prepayment receipts are copied,
// with their recipe changes, into new "full" receipts of the shift, one per
// legal entity.
class OpenOrderBookingFlow : public IChangeOrder
{
public:
    OpenOrderBookingFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    void copyPrepaymentReceipts(FlowFrame &frame, const Order &order, int userId) const;
    Receipt createFullReceipt(const Receipt &prepayment, const Order &order, int userId) const;
    void copyReceiptItems(FlowFrame &frame, const QList<ReceiptItem> &items,
                          const QString &receiptUuid, int userId) const;
    void copyRecipeChanges(FlowFrame &frame, const QString &fromItemUuid,
                           const QString &toItemUuid) const;

    QString m_uuid;
};
