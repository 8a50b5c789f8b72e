#include "undodiscountreceiptflow.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

VX_REGISTER_FLOW("undo_discount_receipt", UndoDiscountReceiptFlow)

namespace {
QString undoReceiptTr(const char *text)
{
    return QCoreApplication::translate("UndoDiscountReceiptFlow", text);
}
}

UndoDiscountReceiptFlow::UndoDiscountReceiptFlow(AppEnv *env, const AppServices &services,
                                                 QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("undo_discount_receipt_flow")),
      m_isChangeClient(m_args.boolean(QStringLiteral("is_change_client")))
{
}

QFuture<QList<QJSValue>> UndoDiscountReceiptFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][UNDODISCOUNTRECEIPT]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = undoReceiptTr("Невозможно изменить заказ");
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(refused, access.message);
        const AccessResult present = m_businessAccess->check(12, QVariant());
        if (!present.allowed) {
            const Client client = m_logic->client(currentOrder().client_uuid).client().result();
            if (!client.uuid.isEmpty()) {
                const Discount discount = m_logic->discount(client.discount_id).discount().result();
                if (discount.type == DiscountType::CLIENT_SIMPLE) {
                    // A change of client keeps the new client's own discount.
                    if (m_isChangeClient)
                        return QList<QJSValue>();
                    throw TextException(undoReceiptTr("Невозможно отменить скидку клиента"),
                                        present.message);
                }
            }
            throw TextException(undoReceiptTr("Невозможно отменить скидку"), present.message);
        }

        OrderSnapshot content = openContent();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString invalid = undoReceiptTr("Некорректное значение");
        QList<ReceiptItemRecipeChange> collected;
        for (ReceiptItem &item : content.items) {
            if (item.deleted_at != 0)
                continue;
            double total = std::trunc((double(item.menu_price) + item.recipe_price) * item.quantity
                                      - item.discount_amount);
            if (item.is_recipe_change) {
                QList<ReceiptItemRecipeChange> changes =
                    m_logic->receiptItem(item.uuid).receiptItemRecipeChanges().result();
                for (ReceiptItemRecipeChange &change : changes) {
                    if (!change.is_removed) {
                        const int changeTotal = checkedInt(
                            double(change.total) + change.discount_receipt_amount, refused, invalid);
                        change.set_discount_receipt_amount(0);
                        change.set_total(changeTotal);
                        change.set_price(change.quantity == 0.0
                                             ? changeTotal
                                             : checkedInt(std::trunc(changeTotal / change.quantity),
                                                          refused, invalid));
                    }
                    total += change.total;
                    collected.append(change);
                }
            }
            // An item discount above a price lowered since leaves nothing to
            // pay, never less.
            const int t = std::max(checkedInt(total, refused, invalid), 0);
            item.set_discount_receipt(0);
            item.set_updated_at(now);
            item.set_price(item.quantity == 0.0
                               ? t
                               : checkedInt(std::trunc(t / item.quantity), refused, invalid));
            item.set_total(t);
        }
        for (Receipt &receipt : content.receipts) {
            receipt.set_discount_amount(0);
            receipt.set_discount_id(0);
            receipt.set_discount_base_percent(0);
            receipt.set_discount_base_sum(0);
            receipt.set_updated_at(now);
        }
        // What the paid receipts were given stays theirs, and the order says so.
        Order order = currentOrder();
        order.set_discount_id(0);
        order.set_discount_base_percent(0);
        order.set_discount_base_sum(content.paidDiscount);

        saveReceiptItems(frame, content.items);
        if (!collected.isEmpty())
            saveRecipeChanges(frame, collected);
        saveReceipts(frame, content.receipts);
        saveOrder(frame, order, true);
        // The current order ends without discount also when it was stored so.
        AppEnv *env = m_env;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
