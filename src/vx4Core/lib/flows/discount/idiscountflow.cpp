#include "idiscountflow.h"

#include "entities/discount.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>

OrderSnapshot IDiscountFlow::recomputeWith(const FlowFrame &frame,
                                           const QList<ReceiptItem> &items) const
{
    QSet<QString> open;
    for (const ReceiptItem &item : openContent().items)
        open.insert(item.uuid);
    for (const ReceiptItem &item : items) {
        if (!open.contains(item.uuid))
            throw TextException(frame.refusal(),
                                QCoreApplication::translate("IDiscountFlow", "Позиция не найдена"));
    }
    return recalcOrderDiscounts(items, {});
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

