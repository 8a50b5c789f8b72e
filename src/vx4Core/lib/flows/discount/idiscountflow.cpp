#include "idiscountflow.h"

#include "constants/goodsconstants.h"
#include "entities/discount.h"
#include "logic/logicservice.h"
#include "models/discountmodel.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <climits>

namespace {
// Replaces each row of `into` by the first row of `by` with its uuid; false
// when a row of `by` has no row in `into`.
template<typename T>
bool discountFlowReplace(QList<T> &into, const QList<T> &by)
{
    QSet<QString> held;
    for (T &row : into) {
        held.insert(row.uuid);
        for (const T &changed : by) {
            if (changed.uuid == row.uuid) {
                row = changed;
                break;
            }
        }
    }
    for (const T &changed : by) {
        if (!held.contains(changed.uuid))
            return false;
    }
    return true;
}
}

DiscountInfo IDiscountFlow::orderReceiptDiscount(const QList<Receipt> &receipts,
                                                 int paidDiscount) const
{
    for (const Receipt &receipt : receipts) {
        if (receipt.discount_id != 0) {
            const Discount discount = m_discounts ? m_discounts->getById(receipt.discount_id)
                                                  : Discount();
            if (discount.isValid())
                return {discount.calc_type, discount.percent, discount.sum, 1, {}};
            continue;
        }
        if (receipt.discount_base_percent != 0)
            return {DiscountCalcType::PERCENT, receipt.discount_base_percent, 0, 1, {}};
        // Each receipt holds its own part of a sum: the order's is all of them.
        if (receipt.discount_base_sum != 0)
            return {QStringLiteral("sum"), 0,
                    int(std::clamp<qint64>(qint64(receiptsBaseSum(receipts)) + paidDiscount,
                                           INT_MIN, INT_MAX)),
                    1, {}};
    }
    return {};
}

QList<ReceiptItemRecipeChange> IDiscountFlow::recipeChangesOf(const QList<ReceiptItem> &items) const
{
    QList<ReceiptItemRecipeChange> changes;
    for (const ReceiptItem &item : items) {
        if (item.is_recipe_change)
            changes.append(m_logic->receiptItem(item.uuid).receiptItemRecipeChanges().result());
    }
    return changes;
}

OrderSnapshot IDiscountFlow::withReceiptDiscount(const FlowFrame &frame,
                                                 const QList<ReceiptItem> &items,
                                                 const QList<ReceiptItemRecipeChange> &changes) const
{
    OrderSnapshot order = openContent();
    if (!discountFlowReplace(order.items, items))
        throw TextException(frame.refusal(),
                            QCoreApplication::translate("IDiscountFlow", "Позиция не найдена"));
    discountFlowReplace(order.recipeChanges, changes);
    const DiscountInfo receiptDiscount = orderReceiptDiscount(order.receipts, order.paidDiscount);
    if (receiptDiscount.isEmpty())
        return {order.order, order.receipts, items, changes, order.paidDiscount};
    return m_mathCore->calculate(receiptDiscount.with(order));
}

void IDiscountFlow::saveDiscounted(FlowFrame &frame, const OrderSnapshot &snapshot)
{
    saveReceiptItems(frame, snapshot.items);
    if (!snapshot.recipeChanges.isEmpty())
        saveRecipeChanges(frame, snapshot.recipeChanges);
    saveReceipts(frame, snapshot.receipts);
    saveOrder(frame, snapshot.order, true);
}

QJsonObject IDiscountFlow::scheduleOf(const Discount &discount)
{
    return QJsonDocument::fromJson(discount.schedule.toLatin1()).object();
}

