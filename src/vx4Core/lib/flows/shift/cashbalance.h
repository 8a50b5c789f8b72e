#pragma once

#include "entities/shiftamount.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The cash counted when a general shift opens or closes: one ShiftAmount per
// object entry of the "cash_balance_json" argument, in order, and their sum.
// An entry that is not an object counts for nothing; an "amount" or
// "legal_entity_id" that is not a whole 32-bit number reads as 0.
struct CashBalance
{
    QList<ShiftAmount> amounts;
    int total = 0;

    // `type` is ShiftAmountType::CREATED or ::CLOSED; each row gets a new
    // uuid and the current time.
    static CashBalance read(const QJsonArray &entries, const QString &shiftUuid,
                            const QString &type);
};
