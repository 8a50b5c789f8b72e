#pragma once

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/shift.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads shifts and what the shift-bound operations number and check: the
// shift, the newest general shift, a user's personal shift, the orders and
// receipts of a shift, the numbers for a new shift or order, and the numbers
// of unpaid orders. For personalByUserId and personalShifts the key is a
// general shift.
class ShiftLogic
{
public:
    explicit ShiftLogic(const QString &uuid) : m_uuid(uuid) {}

    QFuture<Shift> shift() const;
    // The newest general shift, open or closed. Does not use the key.
    QFuture<Shift> lastGeneral() const;
    // The user's newest personal shift under this general shift.
    QFuture<Shift> personalByUserId(int userId) const;
    // The still open personal shifts of this general shift.
    QFuture<QList<Shift>> personalShifts() const;
    QFuture<QList<Order>> orders() const;
    QFuture<QList<Receipt>> receipts() const;
    // The number of the most recently created numbered order, "0" without one;
    // the key counts only with `inShift`.
    QFuture<QString> maxOrderNumber(bool includeDeleted, bool inShift) const;
    // The newest shift's number plus 1, or 1. Neither uses the key.
    QFuture<int> nextGeneralShiftNumber() const;
    QFuture<int> nextPersonalShiftNumber(int userId) const;
    // Numbers of the orders with an unpaid live receipt of this shift, in text order.
    QFuture<QList<QString>> numberOrdersWithUnpaidReceipt() const;
    // The position of the receipt among the shift's live receipts, from 1.
    QFuture<int> numberReceipt(const QString &receiptUuid) const;
    QFuture<QList<QString>> numberUnpaidOrders() const;
    // The live order of this shift numbered one below the given order (one
    // above when that holds the smallest live number of the point).
    QFuture<Order> previosOrder(const QString &orderUuid) const;

private:
    QString m_uuid;
};
