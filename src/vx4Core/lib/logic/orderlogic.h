#pragma once

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/orderdelivery.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptpayment.h"
#include "entities/tablebooking.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads one order and what hangs off it: its booking and delivery, the items,
// receipts, fiscal records and payments of its receipts, and the advance
// money that may still be set off. Items, receipts and payments count only
// while their own deleted_at is empty.
class OrderLogic
{
public:
    explicit OrderLogic(const QString &uuid) : m_uuid(uuid) {}

    // The order, deleted or not; an empty uuid when it is not stored.
    QFuture<Order> order() const;
    QFuture<OrderDelivery> delivery() const;
    QFuture<TableBooking> tableBooking() const;

    // Live items of the order's receipts of these types (an empty list
    // matches receipts of the empty type only).
    QFuture<QList<ReceiptItem>> items(const QList<QString> &types) const;
    QFuture<QList<ReceiptItem>> items(const QString &type) const;
    QFuture<QList<ReceiptItem>> items(const QString &type, bool isPaid) const;
    // recipeId 0 stands for every recipe of the position.
    QFuture<QList<ReceiptItem>> itemsByMenuId(int menuId, int recipeId) const;
    // Live items that no live item returns.
    QFuture<QList<ReceiptItem>> notReturnItems(const QList<QString> &types) const;
    // Items of "full" receipts that are unpaid or belong to an order without a client.
    QFuture<QList<ReceiptItem>> promoItems() const;

    QFuture<QString> anyItemUuid(int menuId) const;
    QFuture<QString> anyReceiptUuid(int menuId) const;
    QFuture<int> receiptItemCount() const;
    QFuture<bool> haveItemsForWork() const;
    QFuture<bool> haveItemsInWork() const;
    // Deleted items count too.
    QFuture<bool> haveIsAgeRestrictedMenus() const;

    QFuture<QList<KegAction>> kegActions() const;
    // One entry per keg action, so a keg poured twice is listed twice.
    QFuture<QList<Keg>> kegs() const;
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChange() const;

    // Oldest first (then by uuid).
    QFuture<QList<Receipt>> receipts(const QList<QString> &types) const;
    QFuture<QList<Receipt>> receipts(const QString &type) const;
    QFuture<QList<Receipt>> currentReceipts(const QString &type, bool isPrinted, bool isPaid) const;
    // Live unpaid receipts of the order that belong to no shift.
    QFuture<QList<Receipt>> receiptsWithoutShift() const;
    // The newest live receipt of the type; an empty legal entity or taxation
    // asks for receipts without one.
    QFuture<Receipt> lastReceipt(const QString &type, const QString &legalEntityUuid,
                                 const QString &taxation) const;
    // True while the order has no live unpaid "full" receipt.
    QFuture<bool> isClosedOrder() const;

    QFuture<QList<ReceiptFiscal>> receiptsFiscal(const QString &type) const;
    QFuture<QList<ReceiptPayment>> listPayment(const QList<QString> &types) const;
    QFuture<QList<ReceiptPayment>> listPayment(const QString &type) const;

    // Advance money of the order that may still be set off against
    // `receiptUuid`, never below 0.
    QFuture<int> advanceOffsetAmount(const QString &legalEntityUuid, const QString &taxation,
                                     const QString &receiptUuid) const;
    // Paid advance and pre-payment receipts that still carry money to set
    // off, oldest first.
    QFuture<QList<Receipt>> advanceReceipts(const QString &legalEntityUuid,
                                            const QString &taxation, qint64 createdBefore) const;

private:
    QString m_uuid;
};
