#include "freediscountitemflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>

VX_REGISTER_FLOW("change_free_discount_receipt_item", FreeDiscountItemFlow)

namespace {
QString freeItemTr(const char *text)
{
    return QCoreApplication::translate("FreeDiscountItemFlow", text);
}
}

FreeDiscountItemFlow::FreeDiscountItemFlow(AppEnv *env, const AppServices &services,
                                           QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("free_discount_item_flow")),
      m_type(m_args.text(QStringLiteral("type"))),
      m_value(m_args.integer(QStringLiteral("value"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

QFuture<QList<QJSValue>> FreeDiscountItemFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][FREEDISCOUNTITEM]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        if (m_uuids.isEmpty())
            throw TextException(freeItemTr("Не найдены позиции"), QString());
        const QString refused = freeItemTr("Невозможно применить скидку!");
        const QString invalid = freeItemTr("Некорректное значение");
        if (m_value < 0)
            throw TextException(refused, invalid);
        requireOrderItems(frame, texts(m_uuids), refused, ItemScope::Unpaid);
        DiscountInfo info;
        info.calcType = m_type;
        info.level = 0;
        if (m_type == DiscountCalcType::PERCENT)
            info.percent = checkedInt(double(m_value) * 100, refused, invalid);
        else
            info.sum = m_value;

        OrderSnapshot chosen;
        chosen.items = m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        chosen.recipeChanges = recipeChangesOf(chosen.items);
        OrderSnapshot first = m_mathCore->calculate(info.with(chosen));
        for (ReceiptItem &item : first.items) {
            item.set_discount_id(0);
            item.set_discount_uuid(QString());
        }
        saveDiscounted(frame, withReceiptDiscount(frame, first.items, first.recipeChanges));

        frame.changed({ReceiptItem::TABLE_NAME, Order::TABLE_NAME, Receipt::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME});
        return QList<QJSValue>();
    });
}
