#include "freediscountitemflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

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
        const int percent = m_type == DiscountCalcType::PERCENT
            ? checkedInt(double(m_value) * 100, refused, invalid)
            : 0;
        // What the item records is its discount; the recompute gives it.
        QList<ReceiptItem> items =
            m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (ReceiptItem &item : items) {
            dropItemDiscount(item, now);
            if (m_type == DiscountCalcType::PERCENT)
                item.set_discount_base_percent(percent);
            else
                item.set_discount_base_sum(m_value);
        }
        saveDiscounted(frame, recomputeWith(frame, items));

        frame.changed({ReceiptItem::TABLE_NAME, Order::TABLE_NAME, Receipt::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME});
        return QList<QJSValue>();
    });
}
