#pragma once

#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

#include <QList>
#include <QString>

// What was paid stays as it was paid. Checked where a flow saves its rows
// (BoundInsert), so no flow can write around it: the amounts of a paid
// receipt, of the items on it and of their recipe changes (prices, discounts,
// totals, quantities, sums, which receipt or item a row belongs to, and its
// removal) keep their stored values, and so does what was sold (a receipt's
// paid flag, type and return link; an item's menu row, recipe, nomenclature
// and write-off flag); no row is added to a paid receipt. Statuses,
// comments, marking results and the other fields still change. A read that
// fails on the way fails the save.
class PaidReceiptGuard
{
public:
    // Throws TextException(message, "Заказ частично оплачен") when a row
    // would change what a paid receipt holds.
    static void check(const QList<Receipt> &rows, const QString &message);
    static void check(const QList<ReceiptItem> &rows, const QString &message);
    static void check(const QList<ReceiptItemRecipeChange> &rows, const QString &message);

    // The other tables hold nothing that was paid.
    template<typename T>
    static void check(const QList<T> &, const QString &)
    {
    }
};
