#include "readydiscountitemflow.h"

#include "entities/discount.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "models/discountmodel.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("change_discount_receipt_item", ReadyDiscountItemFlow)

namespace {
QString readyItemTr(const char *text)
{
    return QCoreApplication::translate("ReadyDiscountItemFlow", text);
}
}

ReadyDiscountItemFlow::ReadyDiscountItemFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IDiscountFlow(env, services, std::move(args), QStringLiteral("ready_discount_item_flow")),
      m_discountId(m_args.integer(QStringLiteral("id"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

QFuture<QList<QJSValue>> ReadyDiscountItemFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][READYDISCOUNTITEM]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        if (m_uuids.isEmpty())
            throw TextException(readyItemTr("Не найдены позиции"), QString());
        const Discount discount = m_discounts->getById(m_discountId);
        const AccessResult access = m_businessAccess->check(15, scheduleOf(discount));
        if (!access.allowed)
            throw TextException(readyItemTr("Невозможно применить скидку!"), access.message);
        requireOrderItems(frame, texts(m_uuids), readyItemTr("Невозможно применить скидку!"),
                          ItemScope::Unpaid);

        QList<ReceiptItem> items =
            m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (ReceiptItem &item : items) {
            dropItemDiscount(item, now);
            item.set_discount_id(discount.id);
            item.set_discount_uuid(discount.uuid);
        }
        saveDiscounted(frame, recomputeWith(frame, items));

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
