#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

#include <QJsonArray>

// Raises a piece-sold position of the current order to a quantity: one new
// row of quantity 1 per missing unit, made from the position's first row
// with copies of its modifier rows.
class UpReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    UpReceiptItemQtyFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // The most units one position may be raised to: more than any table
    // orders of one item, few enough to build under the write lock at once.
    static constexpr int MAX_QTY = 999;

    QFuture<QList<QJSValue>> run() override;

    // The unit price of a recipe: its price per input quantity, 0 for none.
    int recipePrice(int recipeId) const;

private:
    double m_qty;
    QJsonArray m_uuids;
};
