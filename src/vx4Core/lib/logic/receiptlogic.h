#pragma once

#include "entities/legalentity.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

// Reads one receipt and what hangs off it: items, payments, fiscal record,
// order, legal entity and menu positions, its counts and money sums; and
// finds the open receipt of an order.
class ReceiptLogic
{
public:
    explicit ReceiptLogic(const QString &uuid) : m_uuid(uuid) {}

    // The receipt, deleted or not; an empty uuid when it is not stored.
    QFuture<Receipt> receipt() const;
    QFuture<QList<ReceiptItem>> items() const;
    QFuture<Order> order() const;
    QFuture<LegalEntity> legalEntity() const;
    QFuture<QList<ReceiptPayment>> listPayment() const;
    // The newest fiscal record of the receipt.
    QFuture<ReceiptFiscal> receiptFiscal() const;
    // One position per item, deleted items included.
    QFuture<QList<Menu>> menus() const;

    // The unpaid receipt of the order for this legal entity and taxation:
    // "pre_payment" while the order has no shift, else "full". Live receipts
    // come first, then the newest; a stored NULL counts as an empty legal
    // entity or taxation. Does not use the key.
    QFuture<Receipt> search(const QString &orderUuid, const QString &legalEntityUuid,
                            const QString &taxation) const;

    QFuture<int> countInWork(int menuId) const;
    // Whether the receipt has a live item other than the listed uuids.
    QFuture<bool> existItem(const QStringList &uuids) const;
    // Live items of the position and recipe (0: any recipe), newest first.
    QFuture<QList<ReceiptItem>> groupsItems(int menuId, int recipeId) const;
    QFuture<bool> hasBlockItems() const;
    // Deleted items count too.
    QFuture<bool> needEgais() const;
    // The order's advances that may be set off against this "full" receipt:
    // max(0, min(advance, items total - paid)).
    QFuture<int> prepaidAmount() const;
    QFuture<int> returnedAmount() const;
    QFuture<int> totalItems() const;

private:
    QString m_uuid;
};
