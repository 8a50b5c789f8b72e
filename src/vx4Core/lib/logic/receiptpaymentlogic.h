#pragma once

#include "entities/receiptpayment.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads the payments of receipts.
class ReceiptPaymentLogic
{
public:
    explicit ReceiptPaymentLogic(const QString &uuid) : m_uuid(uuid) {}

    // The payment with the key as uuid, deleted or not; the entity updater
    // merges against it. No row: an empty uuid.
    QFuture<ReceiptPayment> receiptPayment() const;
    // The lists below hold live payments only; the key is not read.
    QFuture<QList<ReceiptPayment>> receiptPayments() const;
    QFuture<QList<ReceiptPayment>> byReceipt(QString receiptUuid) const;
    QFuture<QList<ReceiptPayment>> listByReceipts(QList<QString> receiptUuids) const;

private:
    QString m_uuid;
};
