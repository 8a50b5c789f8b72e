#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

#include <QJsonArray>
#include <QSet>

// Lowers a piece-sold position of the current order to a quantity: writes
// off the named rows beyond it, rows not yet in work first, and on request
// releases the N+1 discount links the written-off rows take part in.
class DownReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    DownReceiptItemQtyFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // Written-off copies of `count` rows of `rows` (newest first): those out
    // of work before those in work.
    QList<ReceiptItem> writeOffItems(const QList<ReceiptItem> &rows, int count, qint64 now) const;
    // The parents of written-off rows re-priced without their discount with
    // their other children detached; else the detached children of the
    // written-off promotion rows.
    QList<ReceiptItem> releaseDiscountLinks(const QList<ReceiptItem> &writtenOff) const;
    // The live children of `parents` other than `excluded`, without parent.
    QList<ReceiptItem> detachDiscountChildren(const QSet<QString> &parents,
                                              const QSet<QString> &excluded) const;

private:
    QString m_reasonUuid;
    double m_qty;
    QJsonArray m_uuids;
    bool m_menuHaveDiscount;
    bool m_isPromo;
};
