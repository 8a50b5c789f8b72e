#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"


class Discount;

// The steps the discount flows share: the order's "full" content, the
// receipt discount the order carries, and spreading that discount again
// once items got or lost an item discount.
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
    // The current order with its unpaid "full" receipts, their live items
    // and those items' live recipe changes: what a discount may change.
    OrderSnapshot fullContent() const;
    // The live recipe changes of those items that have any.
    QList<ReceiptItemRecipeChange> recipeChangesOf(const QList<ReceiptItem> &items) const;
    // What to save after `items` and `changes` got new item discounts: them
    // alone with the receipts and order as loaded, or, when the order
    // carries a receipt discount, the whole order spread again.
    OrderSnapshot withReceiptDiscount(const QList<ReceiptItem> &items,
                                      const QList<ReceiptItemRecipeChange> &changes) const;
    // Items, recipe changes (when any), receipts, then the order, which
    // becomes the current one.
    void saveDiscounted(FlowFrame &frame, const OrderSnapshot &snapshot);
    // A discount's schedule as the business rule reads it.
    static QJsonObject scheduleOf(const Discount &discount);
};
