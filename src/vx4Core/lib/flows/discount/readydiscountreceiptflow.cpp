#include "readydiscountreceiptflow.h"

#include "entities/discount.h"
#include "flows/flowfactory.h"
#include "models/discountmodel.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>

VX_REGISTER_FLOW("change_discount_receipt", DiscountReceiptFlow)

DiscountReceiptFlow::DiscountReceiptFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("discount_receipt_flow")),
      m_discountId(m_args.integer(QStringLiteral("id")))
{
}

QFuture<QList<QJSValue>> DiscountReceiptFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][READYDISCOUNTRECEIPT]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused =
            QCoreApplication::translate("DiscountReceiptFlow", "Невозможно применить скидку!");
        frame.refuseAs(refused);
        const Discount discount = m_discounts->getById(m_discountId);
        const AccessResult access = m_businessAccess->check(15, scheduleOf(discount));
        if (!access.allowed)
            throw TextException(refused, access.message);

        DiscountInfo info{discount.calc_type, discount.percent, discount.sum, 1, {}};
        OrderSnapshot result = recalcOpenDiscounts(*m_mathCore, m_discounts, openContent(), &info);
        // An id the list does not hold is written as given.
        for (Receipt &receipt : result.receipts)
            receipt.set_discount_id(m_discountId);
        result.order.set_discount_id(m_discountId);
        saveDiscounted(frame, result);

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
