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
        content.order = order;
        // The items keep their own discounts, each on its whole gross again.
        saveDiscounted(frame, recalcOpenDiscounts(*m_mathCore, m_discounts, content));
        // The current order ends without discount also when it was stored so.
        AppEnv *env = m_env;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
