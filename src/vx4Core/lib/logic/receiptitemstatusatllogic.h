#pragma once

#include "entities/receiptitemstatusat.h"

#include <QFuture>
#include <QString>

// Reads one row of the preparation times of receipt items.
//
// Keeps a reference to the caller's uuid, not a copy: build it and call
// itemStatusAt() in one expression, from a string that outlives the call.
// The value the string holds when itemStatusAt() is called is the one used.
class ReceiptItemStatusAtlLogic
{
public:
    explicit ReceiptItemStatusAtlLogic(const QString &uuid) : m_uuid(uuid) {}

    // The row whose own uuid (not its receipt_item_uuid) is the key, deleted
    // or not. No row: an empty uuid.
    QFuture<ReceiptItemStatusAt> itemStatusAt() const;

private:
    const QString &m_uuid;
};
