#include "undodiscountitemflow.h"

#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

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

        QList<ReceiptItem> items =
            m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (ReceiptItem &item : items)
            dropItemDiscount(item, now);
        saveDiscounted(frame, recomputeWith(frame, items));

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
