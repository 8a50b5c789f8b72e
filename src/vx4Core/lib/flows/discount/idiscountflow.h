#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"


class Discount;

// The steps the discount flows share: the receipt discount the order
// carries, and spreading that discount again once items got or lost an item
// discount. Like the receipt-item flows they work on the order's open content
// (IChangeReceiptItem::openContent).
class IDiscountFlow : public IChangeReceiptItem
{
public:
    using IChangeReceiptItem::IChangeReceiptItem;

    // The receipt discount of the order: the first receipt that names a
    // known discount row, or that has a base percent, or a base sum. A sum
    // is the order's in all: the base sums of the receipts plus
    // `paidDiscount`, what the paid receipts left out of them hold.
    DiscountInfo orderReceiptDiscount(const QList<Receipt> &receipts, int paidDiscount = 0) const;

protected:
    // The live recipe changes of those items that have any.
    QList<ReceiptItemRecipeChange> recipeChangesOf(const QList<ReceiptItem> &items) const;
    // What to save after `items` and `changes` got new item discounts: them
    // alone with the receipts and order as loaded, or, when the order
    // carries a receipt discount, the whole order spread again. An item the
    // open content does not hold refuses the flow with the frame's refusal:
    // it would come back unchanged from the spread.
    OrderSnapshot withReceiptDiscount(const FlowFrame &frame, const QList<ReceiptItem> &items,
                                      const QList<ReceiptItemRecipeChange> &changes) const;
    // Items, recipe changes (when any), receipts, then the order, which
    // becomes the current one.
    void saveDiscounted(FlowFrame &frame, const OrderSnapshot &snapshot);
    // A discount's schedule as the business rule reads it.
    static QJsonObject scheduleOf(const Discount &discount);
};
