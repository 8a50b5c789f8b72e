#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

class Discount;

// The steps the discount flows share: recomputing the order once items got
// or lost an item discount, and saving it. Like the receipt-item flows they
// work on the order's open content (IChangeReceiptItem::openContent).
class IDiscountFlow : public IChangeReceiptItem
{
public:
    using IChangeReceiptItem::IChangeReceiptItem;

protected:
    // The order recomputed (recalcOrderDiscounts) with `items`, whose
    // records of their own discount the flow changed. An item the open
    // content does not hold refuses the flow with the frame's refusal: it
    // would come back unchanged.
    OrderSnapshot recomputeWith(const FlowFrame &frame, const QList<ReceiptItem> &items) const;
    // Items, recipe changes (when any), receipts, then the order, which
    // becomes the current one.
    void saveDiscounted(FlowFrame &frame, const OrderSnapshot &snapshot);
    // A discount's schedule as the business rule reads it.
    static QJsonObject scheduleOf(const Discount &discount);
};
