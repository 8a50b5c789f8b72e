#include "undodiscountitemflow.h"

#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

VX_REGISTER_FLOW("undo_discount_item", UndoDiscountItemFlow)

namespace {
QString undoItemTr(const char *text)
{
    return QCoreApplication::translate("UndoDiscountItemFlow", text);
}
}

UndoDiscountItemFlow::UndoDiscountItemFlow(AppEnv *env, const AppServices &services,
                                           QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("undo_discount_item_flow")),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

QFuture<QList<QJSValue>> UndoDiscountItemFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][UNDODISCOUNTITEM]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refusedItems = undoItemTr("Невозможно отменить скидку");
        requireOrderItems(frame, texts(m_uuids), refusedItems);
        const QString refused = undoItemTr("Невозможно изменить заказ");
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(refused, access.message);
        if (m_uuids.isEmpty())
            throw TextException(undoItemTr("Не найдены позиции"), QString());
        // Only the first item is asked about, as the terminals do.
        const AccessResult item = m_businessAccess->check(13, m_uuids.first().toString());
        if (!item.allowed)
            throw TextException(undoItemTr("Невозможно отменить скидку"), item.message);
        requireOrderItems(frame, texts(m_uuids), refusedItems, ItemScope::Unpaid);

        QList<ReceiptItem> items = m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString invalid = undoItemTr("Некорректное значение");
        QList<ReceiptItemRecipeChange> collected;
        for (ReceiptItem &row : items) {
            double total = std::trunc((double(row.menu_price) + row.recipe_price) * row.quantity
                                      - row.discount_receipt);
            if (row.is_recipe_change) {
                QList<ReceiptItemRecipeChange> changes =
                    m_logic->receiptItem(row.uuid).receiptItemRecipeChanges().result();
                for (ReceiptItemRecipeChange &change : changes) {
                    if (!change.is_removed) {
                        const int changeTotal =
                            checkedInt(double(change.total) + change.discount_amount, refused, invalid);
                        change.set_discount_amount(0);
                        change.set_total(changeTotal);
                        change.set_price(change.quantity == 0.0
                                             ? changeTotal
                                             : checkedInt(std::trunc(changeTotal / change.quantity),
                                                          refused, invalid));
                    }
                    total += double(change.total) + change.discount_receipt_amount;
                    collected.append(change);
                }
            }
            // A receipt share above a price lowered since leaves nothing to
            // pay, never less.
            const int t = std::max(checkedInt(total, refused, invalid), 0);
            row.set_discount_amount(0);
            row.set_discount_id(0);
            row.set_discount_uuid(QString());
            row.set_discount_base_percent(0);
            row.set_discount_base_sum(0);
            row.set_updated_at(now);
            row.set_price(row.quantity == 0.0
                              ? t
                              : checkedInt(std::trunc(t / row.quantity), refused, invalid));
            row.set_total(t);
        }
        saveDiscounted(frame, withReceiptDiscount(frame, items, collected));

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
