#pragma once

#include "logic/receiptitemrow.h"

#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QString>

class AppEnv;

// An order's receipt items as the item list of a screen shows them, grouped
// into like items or one row per item by the terminal configuration.
class ReceiptItemViewLogic
{
public:
    // Live items of the order on admitted receipts: the unpaid "pre_payment"
    // receipts of an order without shift, the "full" receipts of an order
    // with one. Ordered by creation. `env` must outlive the future: the
    // mapping reads the point configuration.
    QFuture<QList<ReceiptItemRow>> receiptItemView(const QString &orderUuid,
                                                   const AppEnv *env) const;
    // The live modifiers of one item as {id, uuid, recipeName, recipePrice,
    // quantity, isRemoved}; an empty uuid gives an empty array at once.
    QFuture<QJsonArray> arrayModifiers(const QString &itemUuid) const;
};
