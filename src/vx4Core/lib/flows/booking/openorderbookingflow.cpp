#include "openorderbookingflow.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"
#include "entities/order.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/orderlogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/tablebookinglogic.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>

VX_REGISTER_FLOW("open_order_booking_flow", OpenOrderBookingFlow)

namespace {
QString newOpenedUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}

OpenOrderBookingFlow::OpenOrderBookingFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeOrder(env, std::move(services), std::move(args),
                   QStringLiteral("open_order_booking_flow")),
      m_uuid(m_args.text(QStringLiteral("uuid")))
{
}

QFuture<QList<QJSValue>> OpenOrderBookingFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][OPENORDERBOOKING]", [this](FlowFrame &frame) {
        const TableBooking booking = TableBookingLogic(m_uuid).tableBooking().result();
        Order order = OrderLogic(booking.order_uuid).order().result();
        if (order.uuid.isEmpty() || booking.uuid.isEmpty())
            throw TextException(QObject::tr("Не удалось подтвердить бронирование"),
                                QObject::tr("Не найден заказ"));
        // Opening twice would copy the prepaid items into the shift twice.
        if (!order.shift_uuid.isEmpty())
            throw TextException(QObject::tr("Не удалось подтвердить бронирование"),
                                QObject::tr("Заказ уже открыт"));

        const int userId = m_env->currentUser.get().id;
        order.set_shift_uuid(m_env->generalShift.get().uuid);
        order.set_number(nextOrderNumber());
        order.set_created_by(userId);
        const QList<TableBookingToTable> links =
            TableBookingLogic(m_uuid).tableBookingsToTable().result();
        if (!links.isEmpty())
            order.set_table_uuid(links.first().table_uuid);
        order.set_updated_at(QDateTime::currentSecsSinceEpoch());
        BoundInsert::insert(frame, order);
        frame.journal(order);

        markOrderContentDeleted(frame, order.uuid);
        copyPrepaymentReceipts(frame, order, userId);

        frame.changed({Order::TABLE_NAME, Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME});
        return QList<QJSValue>();
    });
}

void OpenOrderBookingFlow::copyPrepaymentReceipts(FlowFrame &frame, const Order &order,
                                                  int userId) const
{
    const OrderLogic logic(order.uuid);
    const QList<Receipt> receipts = logic.receipts(ReceiptType::PRE_PAYMENT).result();
    const QList<ReceiptItem> items =
        logic.notReturnItems(QList<QString>{ReceiptType::PRE_PAYMENT}).result();

    QHash<QString, QString> receiptOfLegalEntity;
    for (const Receipt &receipt : receipts) {
        QList<ReceiptItem> own;
        for (const ReceiptItem &item : items) {
            if (item.receipt_uuid == receipt.uuid)
                own.append(item);
        }
        if (own.isEmpty())
            continue;
        if (!receiptOfLegalEntity.contains(receipt.legal_entity_uuid)) {
            const Receipt full = createFullReceipt(receipt, order, userId);
            BoundInsert::insert(frame, full);
            frame.journal(full);
            receiptOfLegalEntity.insert(receipt.legal_entity_uuid, full.uuid);
        }
        copyReceiptItems(frame, own, receiptOfLegalEntity.value(receipt.legal_entity_uuid), userId);
    }
}

Receipt OpenOrderBookingFlow::createFullReceipt(const Receipt &prepayment, const Order &order,
                                                int userId) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Receipt receipt;
    receipt.set_uuid(newOpenedUuid());
    receipt.set_shift_uuid(order.shift_uuid);
    receipt.set_order_uuid(order.uuid);
    receipt.set_type(ReceiptType::FULL);
    receipt.set_created_by(userId);
    receipt.set_legal_entity_uuid(prepayment.legal_entity_uuid);
    receipt.set_taxation(prepayment.taxation);
    receipt.set_created_at(now);
    receipt.set_updated_at(now);
    receipt.set_deleted_at(0);
    BoundInsert::markAllChanged(receipt);
    return receipt;
}

void OpenOrderBookingFlow::copyReceiptItems(FlowFrame &frame, const QList<ReceiptItem> &items,
                                            const QString &receiptUuid, int userId) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A discount that hangs on an item of the same receipt follows it to the copy.
    QHash<QString, QString> copyOf;
    for (const ReceiptItem &item : items)
        copyOf.insert(item.uuid, newOpenedUuid());

    for (const ReceiptItem &item : items) {
        ReceiptItem copy = item;
        copy.set_id(0);
        copy.set_uuid(copyOf.value(item.uuid));
        copy.set_receipt_uuid(receiptUuid);
        copy.set_created_at(now);
        copy.set_updated_at(now);
        copy.set_created_by(userId);
        const QString parent = item.discount_parent_receipt_item_uuid;
        if (!parent.isEmpty() && copyOf.contains(parent))
            copy.set_discount_parent_receipt_item_uuid(copyOf.value(parent));
        BoundInsert::markAllChanged(copy);
        BoundInsert::insert(frame, copy);
        frame.journal(copy);
        copyRecipeChanges(frame, item.uuid, copy.uuid);
    }
}

void OpenOrderBookingFlow::copyRecipeChanges(FlowFrame &frame, const QString &fromItemUuid,
                                             const QString &toItemUuid) const
{
    const QList<ReceiptItemRecipeChange> changes =
        ReceiptItemLogic(fromItemUuid).receiptItemRecipeChanges().result();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const ReceiptItemRecipeChange &change : changes) {
        ReceiptItemRecipeChange copy = change;
        copy.set_id(0);
        copy.set_uuid(newOpenedUuid());
        copy.set_receipt_item_uuid(toItemUuid);
        copy.set_created_at(now);
        copy.set_updated_at(now);
        BoundInsert::markAllChanged(copy);
        BoundInsert::insert(frame, copy);
        frame.journal(copy);
    }
}
