#include "freediscountreceiptflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <climits>
#include <cmath>

VX_REGISTER_FLOW("change_free_discount_receipt", FreeDiscountReceiptFlow)

namespace {
QString freeReceiptTr(const char *text)
{
    return QCoreApplication::translate("FreeDiscountReceiptFlow", text);
}
}

FreeDiscountReceiptFlow::FreeDiscountReceiptFlow(AppEnv *env, const AppServices &services,
                                                 QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("free_discount_receipt_flow")),
      m_type(m_args.text(QStringLiteral("type"))),
      m_value(m_args.number(QStringLiteral("value")))
{
}

QFuture<QList<QJSValue>> FreeDiscountReceiptFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][FREEDISCOUNTRECEIPT]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = freeReceiptTr("Невозможно применить скидку!");
        frame.refuseAs(refused);
        const QString invalid = freeReceiptTr("Некорректное значение");
        if (!(m_value >= 0))
            throw TextException(refused, invalid);
        DiscountInfo info;
        info.calcType = m_type;
        info.level = 1;
        // Above 100 % the calculation caps the percent itself.
        if (m_type == DiscountCalcType::PERCENT)
            info.percent = checkedInt(std::trunc(m_value * 100), refused, invalid);
        else
            info.sum = checkedInt(std::trunc(m_value), refused, invalid);

        OrderSnapshot result = recalcOpenDiscounts(*m_mathCore, m_discounts, openContent(), &info);
        for (Receipt &receipt : result.receipts)
            receipt.set_discount_id(0);
        result.order.set_discount_id(0);
        saveDiscounted(frame, result);

        frame.changed({ReceiptItem::TABLE_NAME, Order::TABLE_NAME, Receipt::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME});
        return QList<QJSValue>();
    });
}
