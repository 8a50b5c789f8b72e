#include "bookingadvanceflow.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/tablebooking.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/orderlogic.h"
#include "logic/tablebookinglogic.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

VX_REGISTER_FLOW("booking_advance_flow", BookingAdvanceFlow)

BookingAdvanceFlow::BookingAdvanceFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeOrder(env, std::move(services), std::move(args),
                   QStringLiteral("booking_advance_flow")),
      m_orderUuid(m_args.text(QStringLiteral("order_uuid"))),
      m_bookingUuid(m_args.text(QStringLiteral("booking_uuid"))),
      m_legalEntityUuid(m_args.text(QStringLiteral("legal_entity_uuid"))),
      m_isAdvance(m_args.boolean(QStringLiteral("is_advance")))
{
}

QFuture<QList<QJSValue>> BookingAdvanceFlow::run()
{
    // The legal entity list belongs to the GUI thread: read it here, on the
    // dispatching thread, not from the pool.
    const LegalEntity legalEntity = m_env->legalEntityModel.getByUuid(m_legalEntityUuid);
    const QString taxation = legalEntity.id != 0 ? legalEntity.taxation : QString();

    return runInFrame(VX_FLOW_SITE(), "[FLOW][BOOKINGADVANCE]", [this, taxation](FlowFrame &frame) {
        Order order;
        if (!m_orderUuid.isEmpty()) {
            order = OrderLogic(m_orderUuid).order().result();
        } else {
            const TableBooking booking = TableBookingLogic(m_bookingUuid).tableBooking().result();
            if (!booking.uuid.isEmpty())
                order = OrderLogic(booking.order_uuid).order().result();
        }
        if (order.uuid.isEmpty())
            throw TextException(QObject::tr("Не удалось внести оплату"),
                                QObject::tr("Не найден заказ бронирования"));

        // An unpaid advance of an earlier run goes too: one live advance.
        markOrderContentDeleted(frame, order.uuid);

        if (m_isAdvance) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            Receipt receipt;
            receipt.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            receipt.set_order_uuid(order.uuid);
            receipt.set_type(ReceiptType::ADVANCE);
            receipt.set_created_by(m_env->currentUser.get().id);
            receipt.set_legal_entity_uuid(m_legalEntityUuid);
            receipt.set_taxation(taxation);
            receipt.set_created_at(now);
            receipt.set_updated_at(now);
            receipt.set_deleted_at(0);
            BoundInsert::markAllChanged(receipt);
            BoundInsert::insert(frame, receipt);
            frame.journal(receipt);
        }

        AppEnv *env = m_env;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });
        frame.changed({Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME});
        return QList<QJSValue>();
    });
}
