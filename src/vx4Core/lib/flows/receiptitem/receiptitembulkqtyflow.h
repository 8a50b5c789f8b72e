#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

// Sets one row of the current order to any quantity: writes the row off and,
// unless the quantity is 0, adds a replacement row with its prices, moved
// modifier rows and a new keg draw. A row that drops its N+1 group below the
// promotion's quantity releases the group's parent.
class ReceiptItemBulkQtyFlow : public IChangeReceiptItem
{
public:
    ReceiptItemBulkQtyFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The parent re-priced without its discount and its other children
    // detached, when the old row's new quantity breaks the group; else empty.
    QList<ReceiptItem> releaseDiscountParent(const ReceiptItem &old, double quantity,
                                             qint64 now) const;
    // Copies of `children` other than rows `a` and `b`, without parent.
    QList<ReceiptItem> detachDiscountChildren(const QList<ReceiptItem> &children,
                                              const ReceiptItem &a, const ReceiptItem &b) const;

private:
    void saveChanges(FlowFrame &frame, const QList<ReceiptItem> &rows,
                     const QList<ReceiptItemRecipeChange> &modifiers, const Keg &keg,
                     const QList<KegAction> &actions);

    QString m_uuid;
    QString m_reasonUuid;
    double m_qty;
    bool m_isPromo;
};
